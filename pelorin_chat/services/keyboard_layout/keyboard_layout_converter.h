#pragma once
// The keyboard layout conversion lives in its own kit.
#include "keyboard_layout_converter/keyboard_layout_converter.h"
