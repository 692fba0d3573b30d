// SCRIPT bodies: read character by character up to their own end tag and
// handed to the host's script event, or skipped when nobody listens.
#include "html/foundation/attributes.h"
#include "html/parser/html_parser.h"

namespace {

using E = TElemSymb;

bool IsLetter(char16_t C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// A tag-like piece longer than its name keeps at most this many characters
// up to its ">".
constexpr int cScriptTagTail = 6;

// Reads one script token into aPiece and sets P.Sy: EofSy, EolSy, StringSy
// (text, or a "<" that starts no tag), CommandSy (something tag-like) or
// ScriptEndSy.
void ReadScriptToken(THtmlParser& P, QString& aPiece)
{
    aPiece.clear();
    const char16_t C = P.LCh;
    if (C == 0) {
        P.Sy = E::EofSy;
        return;
    }
    if (C == 13) {
        P.Sy = E::EolSy;
        P.GetCh();
        return;
    }
    if (C != '<') {
        P.Sy = E::StringSy;
        while (P.LCh != 0 && P.LCh != 13 && P.LCh != '<') {
            aPiece += QChar(P.LCh);
            P.GetCh();
        }
        return;
    }
    aPiece = QStringLiteral("<");
    P.GetCh();
    if (P.LCh != '/' && !IsLetter(P.LCh)) {
        P.Sy = E::StringSy;
        return;
    }
    P.Sy = E::CommandSy;
    while (P.LCh == '/' || IsLetter(P.LCh)) {
        aPiece += QChar(P.LCh);
        P.GetCh();
    }
    if (aPiece.compare(QLatin1String("</script"), Qt::CaseInsensitive) == 0)
        P.Sy = E::ScriptEndSy;
    for (int I = 0; I < cScriptTagTail && P.LCh != '>' && P.LCh != 0; ++I) {
        aPiece += (P.LCh == 9 || P.LCh == 13) ? QChar(u' ') : QChar(P.LCh);
        P.GetCh();
    }
    if (P.LCh == '>') {
        aPiece += u'>';
        // What follows the end tag is page content again.
        if (P.Sy == E::ScriptEndSy)
            P.InScript = false;
        P.GetCh();
    }
}

QString AttributeValue(const TAttributeList* aAttributes, TAttrSymb aSym)
{
    TAttribute* T = nullptr;
    return aAttributes && aAttributes->Find(aSym, T) ? T->Name : QString();
}

} // namespace

TScriptEvent THtmlParser::ViewerScriptEvent() const
{
    return CallingObject ? CallingObject->OnScript() : TScriptEvent();
}

void THtmlParser::ParseScript(const TScriptEvent& aEvent)
{
    if (IsXhtmlEndSy) {
        // <script ... /> has no body; only its ">" is left to read.
        if (LCh == '>')
            GetCh();
        return;
    }
    QString Piece;
    if (!aEvent) {
        // Nobody takes the text: comments inside are skipped by the reader.
        GetCh();
        do
            ReadScriptToken(*this, Piece);
        while (Sy != E::EofSy && Sy != E::ScriptEndSy);
        return;
    }

    QString ContentType = AttributeValue(Attributes.get(), TAttrSymb::TypeSy);
    if (ContentType.isEmpty())
        ContentType = AttributeValue(Attributes.get(), TAttrSymb::LanguageSy);
    const QString Name = AttributeValue(Attributes.get(), TAttrSymb::NameSy);
    const QString Src = AttributeValue(Attributes.get(), TAttrSymb::SrcSy);

    // "<!--" and "<%" inside the body belong to the script.
    struct TScriptMode
    {
        bool& Flag;
        ~TScriptMode() { Flag = false; }
    } Mode{InScript};
    InScript = true;
    GetCh();
    QString Script;
    for (;;) {
        ReadScriptToken(*this, Piece);
        if (Sy == E::EolSy)
            Script += QLatin1String("\r\n");
        else if (Sy == E::EofSy || Sy == E::ScriptEndSy)
            break;
        else
            Script += Piece;
    }
    aEvent(CallingObject, Name, ContentType, Src, Script);
}
