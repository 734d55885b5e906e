#pragma once
// Shared fixtures of the document tests.
#include "doc/document.h"
