#include "ui/uiversion.h"
