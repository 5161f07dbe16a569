import Vorrata
import Vorrata.App

// The song is given by the window as the sheet is made.
TrackInfoDialog {
    runner: LibraryRunner
    lrclibBase: LyricsJobs.serviceBase
    lookupTimeoutMs: LyricsJobs.lookupTimeoutMs
}
