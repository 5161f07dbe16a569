import Vorrata
import Vorrata.App

// The songs are given by the window as the sheet is made.
BulkTrackInfoDialog {
    runner: LibraryRunner
    sheets: WindowSheets
}
