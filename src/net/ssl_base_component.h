#pragma once
// Base of the TLS components: holds one counted use of OpenSSL, converts
// passwords for OpenSSL, writes debug lines through the logger and turns
// pending OpenSSL errors into exceptions.
#include "net/net_component.h"
#include "net/net_types.h"
#include "net/openssl_support.h"
#include "platform/vesk_error.h"

#include <QByteArray>
#include <QString>

class TNetLogger;

class EOpenSslError : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class EX509Exception : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class ESslTX509Exception : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class ESslContextException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class TSslBaseComponent : public TNetComponent
{
public:
    explicit TSslBaseComponent(TNetComponent* AOwner);
    ~TSslBaseComponent() override;

    void InitializeSsl();
    void FinalizeSsl();
    bool IsSslInitialized() const { return FSslInitialized; }
    unsigned long LastSslError() const { return FLastSslError; }
    const QString& LastSslErrMsg() const { return FLastSslErrMsg; }

    // UTF-8 bytes with SslPWUtf8, else the 8-bit code page.
    QByteArray PasswordConvert(const QString& PW) const;
    bool SslPWUtf8() const { return FSslPWUtf8; }
    void SetSslPWUtf8(bool aValue) { FSslPWUtf8 = aValue; }

    TNetLogger* NetLogger() const { return FNetLogger; }
    virtual void SetNetLogger(TNetLogger* Value);
    virtual void LogText(TLogOption LogOption, const QString& Msg) const;
    virtual bool IsLogOptionOn(TLogOption LogOption) const;
    // Records the earliest pending OpenSSL error and raises EClass with
    // CR LF + [CustomMsg + " - "] + its text + CR LF.
    [[noreturn]] virtual void RaiseSslError(TExceptClass EClass, bool Dump, const QString& CustomMsg) const;

    // Copies the error record, the password rule and the logger; each
    // component counts its own use of OpenSSL.
    virtual void Assign(const TSslBaseComponent* Source);

protected:
    void Notification(TNetComponent* AComponent, TNetOperation Operation) override;

private:
    bool FSslInitialized = false;
    mutable unsigned long FLastSslError = 0;
    mutable QString FLastSslErrMsg;
    bool FSslPWUtf8 = false;
    TNetLogger* FNetLogger = nullptr; // Not owned.
};
