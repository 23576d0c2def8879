#pragma once
// One offer as the receive prompt shows it: who sends it, its files as rows of a list model,
// their count and their total size. The files stay the C++ list the offer arrived with, so
// an offer of many thousand files costs the prompt only the rows on screen, and the 64-bit
// sizes are formatted here, never passing through a JavaScript number. Made per prompt;
// it holds nothing of the offer once it is gone.
#include "transfer/incoming_request.h"
#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lk {

class OfferModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The IncomingRequest shown.
    Q_PROPERTY(QObject *request READ request WRITE setRequest NOTIFY requestChanged)
    // The sender's name, or its address when the name is blank; not yet isolated, as the
    // catalogue composes it into a sentence.
    Q_PROPERTY(QString sender READ sender NOTIFY requestChanged)
    Q_PROPERTY(int count READ count NOTIFY requestChanged)
    Q_PROPERTY(QString totalSize READ totalSize NOTIFY requestChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SizeRole };

    explicit OfferModel(QObject *parent = nullptr);

    QObject *request() const { return _request; }
    void setRequest(QObject *request);
    QString sender() const { return _sender; }
    int count() const { return int(_files.size()); }
    QString totalSize() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    // `name`: the file's name isolated as peer text; `size`: its size as text.
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void requestChanged();

private:
    QPointer<IncomingRequest> _request;
    QList<FileEntry> _files;
    QString _sender;
    qint64 _totalBytes = 0;
};

} // namespace lk
