import QtQuick
import Larkspire.NoSuchModule

// Stands for a dialog whose module is not installed.
Item {}
