#pragma once
// CAuthorizationDialog: what a team leader or engineer gives to allow a
// rework at the station window: their badge (typed or scanned), their PIN
// (never shown) and a reason from the list, with a text of their own for 其他.
// It only collects; the caller checks it (off the GUI thread: a PIN takes a
// fraction of a second to verify).
//
// Threads: the GUI thread.

#include <QDialog>
#include <string>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

class CAuthorizationDialog : public QDialog {
    Q_OBJECT
public:
    // `what` says what is to be authorized ("返工: 序列号 1234AB005E01").
    explicit CAuthorizationDialog(const QString& what, QWidget* parent = nullptr);

    std::string Badge() const;
    std::string Pin() const;
    // The reason's word from the list (AuthorizationReasons()), and the text.
    std::string Reason() const;
    std::string ReasonText() const;

private:
    void UpdateOk();

    QLineEdit* m_badge = nullptr;
    QLineEdit* m_pin = nullptr;
    QComboBox* m_reason = nullptr;
    QLineEdit* m_reasonText = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
