/*
 * Sorts a drop with ImageIntake::offer and passes its path or its bytes to the deriving class.
 */
#include "ui/kit/ImageDropTarget.h"

#include "ui/kit/ImageIntake.h"

#include <utility>

namespace vorrata {

bool ImageDropTarget::takeDrop(const QMimeData& mime) {
    // Asked first, so a target that takes no drops never has the drag's data fetched.
    if (!acceptsDrops()) {
        return false;
    }
    ImageIntake::Offer offer = ImageIntake::offer(mime);
    switch (offer.kind) {
    case ImageIntake::Offer::Kind::File:
        acceptFile(offer.path);
        return true;
    case ImageIntake::Offer::Kind::Data:
        acceptBytes(std::move(offer.data));
        return true;
    case ImageIntake::Offer::Kind::Refused:
        break;
    }
    return false;
}

} // namespace vorrata
