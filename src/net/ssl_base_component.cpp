/*
 * Lets a component hold at most one counted use of OpenSSL at a time and gives it back on
 * destruction. Log lines and option tests go through a borrowed logger pointer; registering with
 * the logger for free notification is what lets Notification clear that pointer. The last error is
 * kept in mutable fields, so const methods can record it before raising.
 */
#include "net/ssl_base_component.h"

#include "net/net_logger.h"
#include "platform/code_pages.h"
#include "net/openssl_loader.h"

#include "net/openssl_calls.h"

TSslBaseComponent::TSslBaseComponent(TNetComponent* AOwner) : TNetComponent(AOwner) {}

TSslBaseComponent::~TSslBaseComponent()
{
    FinalizeSsl();
    // Withdraws the free notification, so that the logger does not later notify a destroyed
    // component.
    SetNetLogger(nullptr);
}

void TSslBaseComponent::InitializeSsl()
{
    if (FSslInitialized)
        return;
    if (IsLogOptionOn(loSslInfo))
        LogText(loSslInfo, QStringLiteral("%1").arg(quintptr(this), 16, 16, QLatin1Char('0')).toUpper() +
                               QStringLiteral(" LoadSSL"));
    LoadOpenSsl();
    // Set after the load, so that a load that throws leaves nothing for FinalizeSsl to release.
    FSslInitialized = true;
}

void TSslBaseComponent::FinalizeSsl()
{
    if (!FSslInitialized)
        return;
    UnloadOpenSsl();
    FSslInitialized = false;
}

QByteArray TSslBaseComponent::PasswordConvert(const QString& PW) const
{
    if (FSslPWUtf8)
        return PW.toUtf8();
    return UnicodeToCodePage(PW, CP_ACP_DEFAULT);
}

void TSslBaseComponent::SetNetLogger(TNetLogger* Value)
{
    if (Value == FNetLogger)
        return;
    if (FNetLogger)
        FNetLogger->RemoveFreeNotification(this);
    if (Value)
        Value->FreeNotification(this);
    FNetLogger = Value;
}

void TSslBaseComponent::LogText(TLogOption LogOption, const QString& Msg) const
{
    if (FNetLogger)
        FNetLogger->DoDebugLog(const_cast<TSslBaseComponent*>(this), LogOption, Msg);
}

bool TSslBaseComponent::IsLogOptionOn(TLogOption LogOption) const
{
    if (!FNetLogger)
        return false;
    // An option value above 15 counts as off without the set being asked.
    return int(LogOption) <= 15 && FNetLogger->LogOptions().Contains(LogOption);
}

void TSslBaseComponent::RaiseSslError(TExceptClass EClass, bool Dump, const QString& CustomMsg) const
{
    Q_UNUSED(Dump);
    // Peeking leaves the entry queued, so the text built next can still include it.
    FLastSslError = ERR_peek_error();
    FLastSslErrMsg = OpenSslErrorStackText(false);
    if (!CustomMsg.isEmpty())
        FLastSslErrMsg = CustomMsg + QStringLiteral(" - ") + FLastSslErrMsg;
    EClass(QStringLiteral("\r\n") + FLastSslErrMsg + QStringLiteral("\r\n"));
    throw EVeskError(FLastSslErrMsg); // not reached: EClass raises
}

void TSslBaseComponent::Assign(const TSslBaseComponent* Source)
{
    if (!Source)
        return;
    FLastSslError = Source->FLastSslError;
    FLastSslErrMsg = Source->FLastSslErrMsg;
    FSslPWUtf8 = Source->FSslPWUtf8;
    // The setter registers this component for its own free notification.
    SetNetLogger(Source->FNetLogger);
}

void TSslBaseComponent::Notification(TNetComponent* AComponent, TNetOperation Operation)
{
    TNetComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FNetLogger)
        FNetLogger = nullptr;
}
