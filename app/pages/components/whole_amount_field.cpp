/*
 * Shows the whole-number rule as soon as the text breaks it, and clears the label only if it holds
 * that rule, so another check's message stays.
 */
#include "pages/components/whole_amount_field.h"

#include <QLabel>
#include <QLineEdit>

#include "pages/components/field_error.h"
#include "utils/whole_amount.h"

void watchWholeAmount(QLineEdit* field, QLabel* error) {
    QObject::connect(field, &QLineEdit::textChanged, error, [error](const QString& text) {
        if (!wholeAmountDigitsOnly(text))
            showFieldError(error, wholeAmountRule());
        else if (error->text() == wholeAmountRule())
            showFieldError(error, QString());
    });
}
