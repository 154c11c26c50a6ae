#include "KavoStudioLogo.h"
