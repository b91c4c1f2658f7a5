// Text reading over the capture. Placeholder until text reading lands: there
// is no stripped buffer yet, so readers of it see an empty view.
#include "ScreenReader.h"

CaptureView strippedView() {
    return CaptureView{nullptr, 0, 0};
}

void atitdSetCharacterFile(const char*) {
}
