#include "publish/IntroVideo.h"

#include <utility>

const char* VideoShapeName(TVideoShape shape) {
    switch (shape) {
    case TVideoShape::Wide:
        return "wide";
    case TVideoShape::Square:
        return "square";
    case TVideoShape::Vertical:
        return "vertical";
    case TVideoShape::None:
        break;
    }
    return "none";
}

std::optional<TVideoShape> ParseVideoShape(const std::string& name) {
    for (const TVideoShape shape : VideoShapes)
        if (name == VideoShapeName(shape))
            return shape;
    return std::nullopt;
}

TVideoSize VideoSizeOf(TVideoShape shape) {
    switch (shape) {
    case TVideoShape::Wide:
        return {1920, 1080};
    case TVideoShape::Square:
        return {1080, 1080};
    case TVideoShape::Vertical:
        return {1080, 1920};
    case TVideoShape::None:
        break;
    }
    return {};
}

bool TIntroVideo::Make(const std::string&, const std::string&, TVideoShape, const TVideoContent&) {
    throw EVideoError("not made yet");
}
