#pragma once
// The release-notes window: shows the release-notes page of the maker's web
// site, above all other windows; Escape closes it.

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

class QNetworkReply;

// Shows a fetched page; it loads nothing by itself (no pictures, no style sheets).
class TPageBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

class TFrmUpdateInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpdateInfo(QWidget* parent = nullptr);

    void FormShow();
    void FormClose();
    // True once the page has arrived or failed to.
    bool PageDone() const { return pageDone_; }

    TPageBrowser* Browser;

    static constexpr int kClientWidth = 584;
    static constexpr int kClientHeight = 568;

signals:
    void PageFinished();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PageArrived();
    void OpenLink(const QUrl& link);
    void CentreOnMainWindow();

    QNetworkAccessManager manager_;
    QPointer<QNetworkReply> reply_;
    QUrl address_;
    bool shown_ = false;
    bool closed_ = false;
    bool pageDone_ = false;
};
