#pragma once
#include <QWidget>

#include <functional>
#include <string>

#include "workspaces/DashboardModel.hpp"
#include "platform/LibraryEnvironment.hpp"

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace wexlet {

// One money flow of the library totals: the title and amount above a bar of the amount's
// share of the larger flow.
class MoneyFlowBar : public QWidget {
    Q_OBJECT
public:
    MoneyFlowBar(QColor color, QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double fraction_ = 0;
};

// The dashboard: where the active workspace's accountant handoff stands, the library's money
// in its profile currency, the ledger of statements, transactions and receipts, and a link to
// finish the local profile. It never changes the library: its controls ask the window for a
// page or a sheet, or publish the guide step of the handoff.
class WorkflowHome : public QWidget {
    Q_OBJECT
public:
    WorkflowHome(LibraryEnvironment& environment, std::function<void(const std::string&)> navigate,
                 std::function<void()> importing, std::function<void()> review, QWidget* parent = nullptr);

    // The widest the dashboard's column grows in a wide window.
    static constexpr int maximumColumnWidth = 1160;

    QWidget* column() const { return column_; }

    QLabel* handoffTitle() const { return title_; }
    QLabel* datesLabel() const { return dates_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* sentenceLabel() const { return sentence_; }
    QPushButton* handoffButton() const { return handoff_; }
    QLabel* moneyInLabel() const { return moneyIn_; }
    QLabel* moneyOutLabel() const { return moneyOut_; }
    QLabel* netLabel() const { return net_; }
    QWidget* netBox() const { return netBox_; }
    MoneyFlowBar* moneyInBar() const { return inBar_; }
    MoneyFlowBar* moneyOutBar() const { return outBar_; }
    QLabel* totalsCaption() const { return caption_; }
    QLabel* statementsDetail() const { return statements_; }
    QLabel* transactionsDetail() const { return transactions_; }
    QLabel* receiptsDetail() const { return receipts_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* reviewButton() const { return review_; }
    QPushButton* receiptsButton() const { return receiptsButton_; }
    QPushButton* profileButton() const { return profile_; }
    // True while the net box is tinted as a loss.
    bool netNegative() const { return netNegative_; }

    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openHandoff();

    LibraryEnvironment& environment_;
    std::function<void(const std::string&)> navigate_;
    std::function<void()> importing_;
    std::function<void()> reviewAction_;
    // The library figures, computed once per library revision and currency.
    std::int64_t totalsRevision_ = -1;
    std::string totalsCurrency_;

    QWidget* column_ = nullptr;
    QBoxLayout* card_ = nullptr;
    QBoxLayout* flows_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* datesRow_ = nullptr;
    QLabel* dates_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* sentence_ = nullptr;
    QPushButton* handoff_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* moneyIn_ = nullptr;
    QLabel* moneyOut_ = nullptr;
    MoneyFlowBar* inBar_ = nullptr;
    MoneyFlowBar* outBar_ = nullptr;
    QWidget* netBox_ = nullptr;
    QLabel* net_ = nullptr;
    QLabel* overflow_ = nullptr;
    QWidget* flowBox_ = nullptr;
    QLabel* statements_ = nullptr;
    QLabel* transactions_ = nullptr;
    QLabel* receipts_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* review_ = nullptr;
    QPushButton* receiptsButton_ = nullptr;
    QPushButton* profile_ = nullptr;
    bool netNegative_ = false;
    bool hasScope_ = false;
};

}  // namespace wexlet
