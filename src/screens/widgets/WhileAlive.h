#pragma once
// The screens' handlers that run only while their behaviour exists (kept in the shell's core).
#include "shell/core/WhileAlive.h"
