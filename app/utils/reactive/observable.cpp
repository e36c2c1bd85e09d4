/*
 * Defines the constructor and destructor of the base that carries the change signal.
 */
#include "utils/reactive/observable.h"

ObservableBase::ObservableBase(QObject* parent) : QObject(parent) {}

ObservableBase::~ObservableBase() = default;
