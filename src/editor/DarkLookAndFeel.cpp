#include "DarkLookAndFeel.h"
