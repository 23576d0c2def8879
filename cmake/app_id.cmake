# The application's reverse-DNS id, in one place: the desktop entry, the icon, the AppStream
# metainfo and the desktop file name the application reports are all named after it. The
# domain is the project's own (.invalid, as its contact address).
set(LK_APP_ID invalid.larkspire.duzi)
