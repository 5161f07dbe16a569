import Vorrata
import Vorrata.App

// The song is given by the window as the sheet is made.
TrackInfoDialog {
    runner: LibraryRunner
    sheets: WindowSheets
    lrclibBase: LyricsJobs.serviceBase
    lookupTimeoutMs: LyricsJobs.lookupTimeoutMs
}
