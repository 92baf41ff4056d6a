#include "publish/IntroPage.h"

#include <gtest/gtest.h>
