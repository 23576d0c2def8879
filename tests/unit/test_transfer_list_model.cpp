// The transfers page's list model over the real transfers store: a record replaced in place
// changes its row alone, a new record is one row inserted at the top, anything else resets
// the model once; the count and whether any record has ended follow the store.
#include "ui/transfer_list_model.h"
#include <QSignalSpy>
#include <QtTest>

using namespace lk;

namespace {

TransferSession record(const QString &id, FileTransferStatus status, qint64 transferred = 0)
{
    TransferSession s;
    s.sessionId = id;
    s.peerName = QStringLiteral("Alice");
    s.files = {FileEntry{id + QStringLiteral("-f"), QStringLiteral("a.txt"), 100, std::nullopt, std::nullopt}};
    s.status = status;
    s.transferredBytes = transferred;
    return s;
}

QString sessionAt(const TransferListModel &model, int row)
{
    return model.data(model.index(row), TransferListModel::SessionRole).value<TransferSession>().sessionId;
}

} // namespace

class TestTransferListModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changes_data()
    {
        // The store starts with c (running), b (done), a (running), newest first.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("changedRow"); // the one row told of a change; -1 for none
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("resets");
        QTest::addColumn<bool>("anyFinished");

        const QStringList cba{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("progress of the last row") << "progress a" << cba << 2 << 0 << 0 << true;
        QTest::newRow("status of the first row") << "finish c" << cba << 0 << 0 << 0 << true;
        QTest::newRow("progress of an unknown record") << "progress x" << cba << -1 << 0 << 0 << true;
        QTest::newRow("a new record on top") << "add d" << QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}
                                             << -1 << 1 << 0 << true;
        QTest::newRow("finished ones cleared") << "clear" << QStringList{QStringLiteral("c"), QStringLiteral("a")} << -1 << 0 << 1 << false;
        QTest::newRow("another history") << "restore" << QStringList{QStringLiteral("z")} << -1 << 0 << 1 << false;
    }
    void changes()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        QFETCH(int, changedRow);
        QFETCH(int, inserted);
        QFETCH(int, resets);
        QFETCH(bool, anyFinished);

        TransfersNotifier store;
        store.restore({record(QStringLiteral("c"), TransferStatus::inProgress), record(QStringLiteral("b"), TransferStatus::completed, 100),
                       record(QStringLiteral("a"), TransferStatus::inProgress)});
        TransferListModel model;
        model.setNotifier(&store);
        QCOMPARE(model.count(), 3);
        QVERIFY(model.anyFinished());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy insertedRows(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy count(&model, &TransferListModel::countChanged);
        if (change == QLatin1String("progress a"))
            store.updateProgress(QStringLiteral("a"), 40, 10);
        else if (change == QLatin1String("progress x"))
            store.updateProgress(QStringLiteral("x"), 40, 10);
        else if (change == QLatin1String("finish c"))
            store.upsert(record(QStringLiteral("c"), TransferStatus::completed, 100));
        else if (change == QLatin1String("add d"))
            store.upsert(record(QStringLiteral("d"), TransferStatus::pending));
        else if (change == QLatin1String("clear"))
            store.clearFinished();
        else
            store.restore({record(QStringLiteral("z"), TransferStatus::inProgress)});

        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(sessionAt(model, row));
        QCOMPARE(shown, rows);
        QCOMPARE(changed.size(), changedRow < 0 ? 0 : 1);
        if (changedRow >= 0) {
            QCOMPARE(changed.first().at(0).toModelIndex().row(), changedRow);
            QCOMPARE(changed.first().at(1).toModelIndex().row(), changedRow);
        }
        QCOMPARE(insertedRows.size(), inserted);
        if (inserted)
            QCOMPARE(insertedRows.first().at(1).toInt(), 0);
        QCOMPARE(reset.size(), resets);
        QCOMPARE(count.size(), rows.size() != 3 ? 1 : 0);
        QCOMPARE(model.anyFinished(), anyFinished);
    }

    // The row reads the record as it is now, and a store replaced (the provider rebuilt)
    // or gone leaves no stale rows.
    void followsItsStore()
    {
        TransfersNotifier first;
        first.restore({record(QStringLiteral("a"), TransferStatus::inProgress)});
        TransferListModel model;
        model.setNotifier(&first);
        first.updateProgress(QStringLiteral("a"), 60);
        QCOMPARE(model.data(model.index(0), TransferListModel::SessionRole).value<TransferSession>().transferredBytes, 60);
        {
            TransfersNotifier second;
            model.setNotifier(&second);
            QCOMPARE(model.count(), 0);
            second.upsert(record(QStringLiteral("b"), TransferStatus::failed));
            QCOMPARE(sessionAt(model, 0), QStringLiteral("b"));
            QVERIFY(model.anyFinished());
        }
        QVERIFY(model.notifier() == nullptr);
        first.updateProgress(QStringLiteral("a"), 70); // the old store is no longer listened to
        QCOMPARE(model.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTransferListModel)
#include "test_transfer_list_model.moc"
