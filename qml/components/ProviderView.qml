import QtQuick
import Larkspire

// What an asynchronous provider holds, as one of three views: a progress indicator while
// it loads, `errorView` once it has failed, `dataView` once it has its value. Each view is
// made only while it shows.
Loader {
    // The provider shown (its loading, hasError and value).
    property var provider: null
    property Component loadingView: centeredProgress
    property Component errorView: null
    property Component dataView: null

    sourceComponent: !provider || provider.loading ? loadingView
                   : provider.hasError ? errorView
                   : dataView

    Component {
        id: centeredProgress
        CenteredProgress {}
    }
}
