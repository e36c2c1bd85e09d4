#pragma once

class QLabel;
class QLineEdit;

// Makes `field` an amount field of whole numbers that never changes what was typed: a character
// other than 0 to 9 is not dropped, the rule ("Solo números enteros") shows under the field at once
// in `error`, and the form's own check refuses the text when it is saved.
void watchWholeAmount(QLineEdit* field, QLabel* error);
