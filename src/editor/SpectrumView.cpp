#include "SpectrumView.h"
