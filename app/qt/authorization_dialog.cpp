#include "app/qt/authorization_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/to_qstring.h"
#include "res/people_texts.h"
#include "station/people/authorization.h"
#include "station/people/pin_hash.h"

CAuthorizationDialog::CAuthorizationDialog(const QString& what, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(kTextAuthorizationTitle));
    m_badge = new QLineEdit(this);
    m_badge->setObjectName(QStringLiteral("authorizerBadge"));
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("authorizerPin"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setMaxLength(static_cast<int>(kMaxPinDigits));
    m_reason = new QComboBox(this);
    m_reason->setObjectName(QStringLiteral("authorizationReason"));
    for (const std::string& reason : AuthorizationReasons())
        m_reason->addItem(ToQString(reason));
    m_reasonText = new QLineEdit(this);
    m_reasonText->setObjectName(QStringLiteral("authorizationReasonText"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(ToQString(kTextAuthorizerBadgeField), m_badge);
    form->addRow(ToQString(kTextAuthorizerPinField), m_pin);
    form->addRow(ToQString(kTextAuthorizationReasonField), m_reason);
    form->addRow(ToQString(kTextReasonTextField), m_reasonText);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(what, this));
    column->addLayout(form);
    column->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* edit : {m_badge, m_pin, m_reasonText})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(m_reason, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    UpdateOk();
}

std::string CAuthorizationDialog::Badge() const {
    return m_badge->text().trimmed().toStdString();
}

std::string CAuthorizationDialog::Pin() const {
    return m_pin->text().toStdString();
}

std::string CAuthorizationDialog::Reason() const {
    return m_reason->currentText().toStdString();
}

std::string CAuthorizationDialog::ReasonText() const {
    return m_reasonText->text().trimmed().toStdString();
}

void CAuthorizationDialog::UpdateOk() {
    std::string kept, error;
    const bool complete = !Badge().empty() && !Pin().empty() &&
                          AuthorizationReasonText(Reason(), ReasonText(), kept, error);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(complete);
}
