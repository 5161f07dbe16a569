/*
 * Turns a count of failed tries into one translated line, picking the singular or plural source
 * text by hand: 3 gives "Tried again 3 times, without success."
 */
#include "ui/kit/TriedAgainNote.h"

#include <QCoreApplication>

namespace vorrata {

QString triedAgainNote(int tries) {
    if (tries <= 0) {
        return {};
    }
    return tries == 1 ? QCoreApplication::translate("TryAgain",
                                                    "Tried again 1 time, without success.")
                      : QCoreApplication::translate("TryAgain",
                                                    "Tried again %1 times, without success.")
                            .arg(tries);
}

} // namespace vorrata
