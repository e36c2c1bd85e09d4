/*
 * Keeps a chosen value apart from the combo box's current index, so a value that is not among the
 * options survives. _value is the truth and showValue() derives the index from it; only a
 * user-side index change writes back. _showing marks index changes made by the code itself, which
 * must not count as picks.
 */
#include "pages/components/select.h"

#include "enum/estado_enum.h"

QList<SelectOption> opcionesDeEstado() {
    QList<SelectOption> options;
    for (TipoEstado estado : values<TipoEstado>()) options.append({texto(estado), etiqueta(estado)});
    return options;
}

Select::Select(QWidget* parent) : QComboBox(parent) {
    setCurrentIndex(-1);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (_showing || index < 0) return;
        const QString picked = itemData(index).toString();
        if (picked == _value) return;
        _value = picked;
        emit valueChanged(_value);
    });
}

Select::Select(const QList<SelectOption>& options, const QString& placeholder, QWidget* parent)
    : Select(parent) {
    setPlaceholderText(placeholder);
    setOptions(options);
}

void Select::setOptions(const QList<SelectOption>& options) {
    _showing = true;
    // Clearing and refilling moves the current index; unguarded, that could overwrite _value with
    // the first option.
    clear();
    for (const SelectOption& option : options) QComboBox::addItem(option.label, option.value);
    _showing = false;
    showValue();
}

void Select::addOption(const QString& value, const QString& label) {
    _showing = true;
    QComboBox::addItem(label, value);
    _showing = false;
    // The new option may be the one the kept value was waiting for, which then shows its label.
    showValue();
}

QList<SelectOption> Select::options() const {
    QList<SelectOption> options;
    for (int i = 0; i < count(); ++i) options.append({itemData(i).toString(), itemText(i)});
    return options;
}

void Select::setValue(const QString& value) {
    const bool changed = value != _value;
    _value = value;
    showValue();
    if (changed) emit valueChanged(_value);
}

QString Select::shownText() const {
    return currentIndex() >= 0 ? currentText() : placeholderText();
}

bool Select::pickLabel(const QString& label) {
    const int index = findText(label);
    if (index < 0) return false;
    setCurrentIndex(index);
    // setCurrentIndex() does not emit activated, which a real pick does.
    emit activated(index);
    return true;
}

void Select::showValue() {
    _showing = true;
    // findData() gives -1 for a value not offered, which shows the placeholder.
    setCurrentIndex(_value.isEmpty() ? -1 : findData(_value));
    _showing = false;
}
