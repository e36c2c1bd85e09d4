#pragma once

#include "pages/store/store_page.h"

// The company enrolment the store page calls unless told otherwise: the back-end's.
Store::Enrolment defaultStoreEnrolment();
