#pragma once

#include <vector>

// The values of an enumeration in the order in which every option list offers them; each
// enumeration header specialises it.
template <class E>
const std::vector<E>& values();
