#pragma once

#include "controller/store_save.h"

// The company enrolment the store page calls unless told otherwise: the back-end's.
StoreEnrolment defaultStoreEnrolment();
