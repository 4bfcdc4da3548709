#include "cmake/pch/Core.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
