#pragma once

#include <QString>
#include <vector>

// Money as the screens show it: "$", the whole part grouped by thousands with ",", "." and two
// decimals (en_US, whatever the application's language); a negative amount puts "-" before "$".
class MoneyFormat {
  public:
    QString format(double amount) const;
};

// The one money format of the process, made on first use.
const MoneyFormat& currency();

// The sum of the sales' `precioTotal` in list order, as a plain double (not rounded to cents);
// 0 for an empty list.
template <class Sale>
double sumReport(const std::vector<Sale>& ventas) {
    double total = 0.0;
    for (const Sale& venta : ventas) total += venta.precioTotal;
    return total;
}
