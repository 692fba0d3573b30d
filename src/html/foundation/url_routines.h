#pragma once
// Text routines that split, join and convert references: URLs, "file:" URLs
// and DOS-style paths. Pure functions of their arguments.

#include <QString>

enum class ThtDocType : uint8_t { HTMLType, TextType, ImgType, XHtmlType, OtherType, AudioType, VideoType, PdfType };

// Pos is 1-based; on success it points at the ":" after the scheme.
bool ScanUrlScheme(const QString& S, int& Pos);
bool HasUrlScheme(const QString& S);
void SplitUrlScheme(const QString& S, QString& Scheme, QString& Rest);
bool IsAbsoluteDosPath(const QString& S);
QString CombineDosPath(const QString& Folder, const QString& Name);
QString UrlToDosPath(const QString& S);
QString CombineUrl(const QString& Base, const QString& Rel);
QString GetUrlBase(const QString& S);
QString GetUrlProtocol(const QString& S);
void ParseUrl(const QString& Url, QString& Proto, QString& User, QString& Password, QString& Host, QString& Port,
              QString& Path);
QString GetUrlExtension(const QString& S);
void SplitUrlAnchor(const QString& S, QString& Url, QString& Anchor);
QString ExtractUrlQuery(QString& S);
QString DosPathToUrl(const QString& S);
QString UrlToServerPath(const QString& S, const QString& ServerRoot);
QString PercentDecode(const QString& S);
QString SplitResourceUrl(const QString& S, QString& Ext);
