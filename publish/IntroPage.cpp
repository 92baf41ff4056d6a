#include "publish/IntroPage.h"

std::string IntroPageHtml(const TIntroInfo&, const TPageFiles&) {
    return {};
}
