#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

struct SelectOption {
    QString value;
    QString label;
};

// The state choice of a record: "Activo" and "Desactivado", storing "ACT" and "DES".
QList<SelectOption> opcionesDeEstado();

// A drop-down choice of values shown by their labels. Its value may also be one that is not
// offered (a code read from a record): the select then shows its placeholder ("Sin selección")
// and keeps the value until the user picks another.
//
//     auto* tipo = new Select({{"1", "Natural"}, {"2", "Jurídico"}}, "Sin selección");
//     tipo->setValue(tienda.tipoContribuyente);
//     connect(tipo, &Select::valueChanged, this, [](const QString& codigo) { ... });
class Select : public QComboBox {
    Q_OBJECT

  public:
    explicit Select(QWidget* parent = nullptr);
    Select(const QList<SelectOption>& options, const QString& placeholder = {}, QWidget* parent = nullptr);

    // Replaces the options; the value stays, shown by its new label or by the placeholder.
    void setOptions(const QList<SelectOption>& options);
    void addOption(const QString& value, const QString& label);
    QList<SelectOption> options() const;

    void setPlaceholder(const QString& text) { setPlaceholderText(text); }

    // The value, offered or not; empty when there is none.
    QString value() const { return _value; }
    bool hasValue() const { return !_value.isEmpty(); }
    // Whether the value is one of the options.
    bool valueOffered() const { return currentIndex() >= 0; }
    // Sets the value; empty clears it.
    void setValue(const QString& value);
    // What the closed select shows: the value's label, else the placeholder.
    QString shownText() const;

    // As a user's pick of the option with this label; false when there is none.
    bool pickLabel(const QString& label);

  signals:
    // Each change of the value, by the user or by setValue.
    void valueChanged(const QString& value);

  private:
    void showValue();

    QString _value;
    bool _showing = false;
};
