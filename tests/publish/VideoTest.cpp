#include "publish/IntroVideo.h"

#include <gtest/gtest.h>
