#include "controller/selling/selling_controller.h"
