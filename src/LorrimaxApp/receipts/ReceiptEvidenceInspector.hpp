#pragma once
#include <QScrollArea>

#include <optional>
#include <string>

#include "platform/LibraryEnvironment.hpp"
#include "receipts/ReceiptListModel.hpp"
#include "receipts/ReceiptThumbnails.hpp"

class QLabel;
class QPushButton;

namespace wexlet {

// The thumbnail of one stored original in a fixed frame: the placeholder symbol until the
// shared loader delivers the picture; a result for an original it no longer shows is dropped.
class ReceiptThumbnailView : public QWidget {
    Q_OBJECT
public:
    ReceiptThumbnailView(QSize size, ThumbnailLoader& loader, QWidget* parent = nullptr);
    ~ReceiptThumbnailView() override;
    void setSource(const std::optional<ThumbnailSource>& source);
    // The picture shown; null while the placeholder shows.
    const QImage& image() const { return image_; }
    // True when the picture shown is that of the current original.
    bool showsCurrent() const { return !image_.isNull() && imageKey_ == key_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    ThumbnailLoader& loader_;
    ThumbnailLoader::Requester requester_;
    std::string key_;
    std::string imageKey_;
    QImage image_;
};

// The evidence details of one receipt: its thumbnail, names, total, date and type, its link
// to a transaction, "Review receipt" and "Open original". It only reads the library and
// follows it: a confirmed match, a deleted transaction or an edit shows at once. Embeddable
// over a receipt id, or over a transaction id (its first linked receipt).
class ReceiptEvidenceInspector : public QScrollArea {
    Q_OBJECT
public:
    explicit ReceiptEvidenceInspector(LibraryEnvironment& environment, QWidget* parent = nullptr);

    void setReceipt(const std::optional<UUID>& receiptID);
    // The first receipt of the transaction that the library holds (its receipt ids in order,
    // else a receipt naming it); none when it has none.
    void setTransaction(const UUID& transactionID);
    const std::optional<UUID>& receiptID() const { return receiptID_; }
    // The receipt shown, as the library holds it now.
    const Receipt* receipt() const;

    // Opens the original through the library's checked opener; a refusal goes to the Store's
    // error as its sentence.
    void openOriginal();

    // What is drawn now (tests).
    ReceiptThumbnailView* thumbnail() const { return thumbnail_; }
    QString titleText() const;
    QString filenameText() const;
    QString totalText() const;
    QString dateText() const;
    QString typeText() const;
    ReceiptListModel::LinkForm linkForm() const { return linkForm_; }
    QString matchLabelText() const;
    QString linkedMerchantText() const;
    QString linkedDetailText() const;
    QString linkNoteText() const;
    QPushButton* reviewButton() const { return review_; }
    QPushButton* openButton() const { return open_; }

signals:
    // "Review receipt": the host opens the editor for this receipt.
    void editRequested(const wexlet::UUID& receiptID);

private:
    void render();

    LibraryEnvironment& environment_;
    std::optional<UUID> receiptID_;
    mutable std::size_t foundAt_ = 0;  // the library position receipt() last found it at
    // Shared by the window's receipt screens: built once per data revision, not per page.
    TransactionLookup& lookup_;
    ReceiptListModel::LinkForm linkForm_ = ReceiptListModel::LinkForm::unmatched;
    ReceiptThumbnailView* thumbnail_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* filename_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* type_ = nullptr;
    QWidget* matchLabel_ = nullptr;
    QLabel* matchIcon_ = nullptr;
    QLabel* matchText_ = nullptr;
    QLabel* linkedMerchant_ = nullptr;
    QLabel* linkedDetail_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QLabel* linkNote_ = nullptr;
    QPushButton* review_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace wexlet
