#include "anweisungen.h"
