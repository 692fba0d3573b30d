// Frameset documents: the test whether a page is one, and the frame sets,
// frames and completions a frame viewer receives while one is read.
#include "html/foundation/attributes.h"
#include "html/foundation/input_buffer.h"
#include "html/parser/html_parser.h"
#include "html/viewer/viewer_base.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Joins the attributes in list order as name=value with commas, names in lower case, so a whole
// tag can be compared as one string: src and name come out as "src=a,name=b". A null list gives an
// empty string because the loop tests Attr before calling Count(). Values are not escaped, so a
// comma inside one, as in rows=50%,*, looks the same as a separator.
QString AttrText(const TAttributeList* Attr)
{
    QStringList Parts;
    for (int I = 0; Attr && I < Attr->Count(); ++I)
        Parts << (*Attr)[I]->WhichName.toLower() + u'=' + (*Attr)[I]->AsString();
    return Parts.join(u',');
}

// A frame viewer that writes down every call; frame sets are named objects
// it owns.
class TRecordingFramePane : public TFramePaneBase
{
public:
    TRecordingFramePane()
    {
        // The parent is the pane, so Qt deletes this set and those from CreateSubFrameSet together
        // with it; tests must not delete them.
        Top = NewSet(QStringLiteral("top"));
    }

    QObject* NewSet(const QString& Name)
    {
        auto* S = new QObject(this);
        S->setObjectName(Name);
        return S;
    }

    QObject* CreateSubFrameSet(QObject* FrameSet) override
    {
        // The counter runs over the whole pane and not per parent. The first nested set under top
        // is "top.1"; a set nested in that one would be "top.1.2".
        QObject* S = NewSet(FrameSet->objectName() + QStringLiteral(".") + QString::number(++FSubCount));
        Log << QStringLiteral("sub ") + S->objectName();
        return S;
    }
    void AddFrame(QObject* FrameSet, TAttributeList* Attr, const QString& FName) override
    {
        // The call is logged before the throw below, so a refused frame still shows up in Log. The
        // arg overload taking several strings fills all markers in one pass, so a percent sign in
        // a value such as 50% is not mistaken for a marker.
        Log << QStringLiteral("frame %1 %2 (%3)").arg(FrameSet->objectName(), AttrText(Attr), FName);
        if (ThrowOnFrame)
            throw std::runtime_error("frame refused");
    }
    void DoAttributes(QObject* FrameSet, TAttributeList* Attr) override
    {
        Log << QStringLiteral("set %1 %2").arg(FrameSet->objectName(), AttrText(Attr));
    }
    void FrameSetComplete(QObject* FrameSet, const QString& Title, const QString& Base,
                          const QString& BaseTarget) override
    {
        // Quotes keep empty values visible: a page without title or base gives "done top '' ''
        // ''".
        Log << QStringLiteral("done %1 '%2' '%3' '%4'").arg(FrameSet->objectName(), Title, Base, BaseTarget);
    }

    void Relayout() override {}
    void RescaleLayout() override {}
    bool GetUseQuirksMode() const override { return false; }
    void Load(const QString&) override {}
    QString HtmlExpandFilename(const QString& Filename, const QString&) override { return Filename; }

    QObject* Top;
    QStringList Log;
    bool ThrowOnFrame = false;

private:
    int FSubCount = 0;
};

// Keeps a page's bytes, buffer and parser alive together. Members are built in declaration order,
// and each is handed a pointer to the one before it, so Bytes, Buffer and Parser must stay in this
// order; destruction then runs in reverse.
struct TPage
{
    explicit TPage(const QByteArray& Html)
        : Bytes(Html),
          Buffer(Bytes.constData(), int32_t(Bytes.size()), 1252, QStringLiteral("f.htm")),
          Parser(&Buffer)
    {
    }
    QByteArray Bytes;
    TBuffer Buffer;
    THtmlParser Parser;
};

TEST(FramesetParse, IsFrameDecidesOnWhatComesFirst)
{
    struct TCase
    {
        const char* Html;
        bool Frame;
    };
    // Head elements, comments, scripts and styles may precede the frameset; text, body, headings,
    // tables or an XML declaration make the answer false. In the second case the <p> is script
    // text and must not count as a tag.
    const TCase Cases[] = {
        {"<html><head><title>t</title><!-- c --><meta name=a content=b></head><frameset cols=*><frame src=a>",
         true},
        {"<script>document.write('<p>')</script><frameset>", true},
        {"<style>p{}</style><link rel=x href=y><frameset>", true},
        {"<p>text<frameset>", false},
        {"<body><frameset>", false},
        {"<h3>x</h3><frameset>", false},
        {"<table><frameset>", false},
        {"<?xml version=\"1.0\"?><frameset>", false},
        {"no tags at all", false},
        {"", false},
    };
    TRecordingFramePane Pane;
    for (const TCase& C : Cases) {
        TPage Page(C.Html);
        EXPECT_EQ(Page.Parser.IsFrame(&Pane), C.Frame) << C.Html;
        // The test must leave the buffer at its start, so that ParseFrame can read the same page
        // afterwards.
        EXPECT_EQ(Page.Buffer.Position(), 0) << C.Html;
        EXPECT_EQ(Page.Parser.PropStack(), nullptr) << C.Html;
    }
    // One pane serves all cases, so an empty log here shows that IsFrame reported nothing to the
    // viewer for any page.
    EXPECT_TRUE(Pane.Log.isEmpty()) << Pane.Log.join(u'\n').toStdString();
}

TEST(FramesetParse, NoBufferIsNoFrameset)
{
    TRecordingFramePane Pane;
    THtmlParser Parser(nullptr);
    EXPECT_FALSE(Parser.IsFrame(&Pane));
    // With no buffer the read ends before even the attributes of the top set are reported.
    Parser.ParseFrame(&Pane, Pane.Top, QStringLiteral("x"), nullptr);
    EXPECT_TRUE(Pane.Log.isEmpty());
}

TEST(FramesetParse, SameParserReadsAgainAfterTheTest)
{
    TRecordingFramePane Pane;
    TPage Page("<title>T</title><frameset rows=\"50%,*\"><frame src=a.htm><frame src=b.htm></frameset>");
    // Reads ahead over the title first; the 'T' in the completion below shows that ParseFrame
    // starts again from the beginning and collects it anew.
    ASSERT_TRUE(Page.Parser.IsFrame(&Pane));
    Page.Parser.ParseFrame(&Pane, Pane.Top, QStringLiteral("main"), nullptr);
    EXPECT_EQ(Pane.Log, (QStringList{
                            QStringLiteral("set top rows=50%,*"),
                            QStringLiteral("frame top src=a.htm (main)"),
                            QStringLiteral("frame top src=b.htm (main)"),
                            QStringLiteral("done top 'T' '' ''"),
                        }));
    EXPECT_EQ(Page.Parser.PropStack(), nullptr);
}

TEST(FramesetParse, NestedSetsNoFramesScriptsAndHeadElements)
{
    TRecordingFramePane Pane;
    QStringList Scripts, Metas, Sounds;
    // The handlers hold the local lists by reference and run during ParseFrame, so the lists have
    // to be in scope until that call returns.
    Pane.SetOnScript([&](QObject* Sender, const QString& Name, const QString& Type, const QString& Src,
                         const QString& Script) {
        EXPECT_EQ(Sender, &Pane);
        Scripts << Name + u'|' + Type + u'|' + Src + u'|' + Script;
    });
    Pane.SetOnSoundRequest([&](QObject*, const QString& Src, int Loop, bool) {
        Sounds << Src + u'*' + QString::number(Loop);
    });
    const TMetaType Meta = [&](QObject* Sender, const QString& HttpEq, const QString& Name, const QString& Content) {
        Metas << Sender->objectName() + u':' + HttpEq + u'|' + Name + u'|' + Content;
    };
    // The frame inside noframes must not reach the viewer, and the script inside the nested set
    // must still be delivered. The second base, met after the frameset has begun, leaves the
    // target in both completions at 'right'.
    TPage Page("<html><head><title>Frames &amp; more</title><base href=\"http://h/\" target=right>"
               "<meta name=author content=me><link rel=stylesheet href=s.css><bgsound src=s.wav loop=2>"
               "<script type=text/javascript>var a = 1;</script></head>"
               "<frameset cols=\"30%,*\">"
               "<frame name=left src=l.htm>"
               "<noframes><frame src=hidden.htm>no frames here</noframes>"
               "<frameset rows=\"*,*\"><script>f()</script><frame src=r1.htm><frame src=r2.htm></frameset>"
               "<base target=bottom>"
               "<frame src=last.htm>"
               "</frameset></html>");
    Page.Parser.ParseFrame(&Pane, Pane.Top, QStringLiteral("F"), Meta);
    // The nested set is created, given its attributes, filled and completed before the outer set
    // receives its last frame.
    EXPECT_EQ(Pane.Log, (QStringList{
                            QStringLiteral("set top cols=30%,*"),
                            QStringLiteral("frame top name=left,src=l.htm (F)"),
                            QStringLiteral("sub top.1"),
                            QStringLiteral("set top.1 rows=*,*"),
                            QStringLiteral("frame top.1 src=r1.htm (F)"),
                            QStringLiteral("frame top.1 src=r2.htm (F)"),
                            QStringLiteral("done top.1 'Frames & more' 'http://h/' 'right'"),
                            QStringLiteral("frame top src=last.htm (F)"),
                            QStringLiteral("done top 'Frames & more' 'http://h/' 'right'"),
                        }))
        << Pane.Log.join(u'\n').toStdString();
    // The fields are name, type, source and text, so the bare script in the nested set leaves the
    // first three empty.
    EXPECT_EQ(Scripts, (QStringList{QStringLiteral("|text/javascript||var a = 1;"), QStringLiteral("|||f()")}));
    EXPECT_EQ(Metas, QStringList{QStringLiteral("top:|author|me")});  // the frame set is the sender
    EXPECT_EQ(Sounds, QStringList{QStringLiteral("s.wav*2")});
}

TEST(FramesetParse, BodyContentEndsTheReadAndUnclosedSetsComplete)
{
    TRecordingFramePane Pane;
    // Neither set is closed: the end of input completes the inner one first, then the outer.
    TPage Page("<frameset><frame src=a><frameset><frame src=b>");
    Page.Parser.ParseFrame(&Pane, Pane.Top, QString(), nullptr);
    EXPECT_EQ(Pane.Log, (QStringList{
                            QStringLiteral("set top "),
                            QStringLiteral("frame top src=a ()"),
                            QStringLiteral("sub top.1"),
                            QStringLiteral("set top.1 "),
                            QStringLiteral("frame top.1 src=b ()"),
                            QStringLiteral("done top.1 '' '' ''"),
                            QStringLiteral("done top '' '' ''"),
                        }));

    TRecordingFramePane Pane2;
    // The paragraph comes before the frameset, so not even a "set" entry is logged.
    TPage Page2("<p>body first<frameset><frame src=a></frameset>");
    Page2.Parser.ParseFrame(&Pane2, Pane2.Top, QString(), nullptr);
    EXPECT_TRUE(Pane2.Log.isEmpty());
}

TEST(FramesetParse, FaultKeepsWhatTheViewerReceived)
{
    TRecordingFramePane Pane;
    Pane.ThrowOnFrame = true;
    TPage Page("<frameset><frame src=a><frame src=b></frameset>");
    // The exception from AddFrame must not leave this call. Reading stops at the refused frame:
    // the second frame is not offered and no completion follows.
    Page.Parser.ParseFrame(&Pane, Pane.Top, QString(), nullptr);
    EXPECT_EQ(Pane.Log, QStringList{QStringLiteral("set top ")} << QStringLiteral("frame top src=a ()"));
    // The property stack has to be released on the fault path too.
    EXPECT_EQ(Page.Parser.PropStack(), nullptr);
}

TEST(FramesetParse, HostileNestingStopsAtAFixedDepth)
{
    QByteArray Html;
    for (int I = 0; I < 5000; ++I)
        Html += "<frameset>";
    Html += "<frame src=deep>";
    for (int I = 0; I < 5000; ++I)
        Html += "</frameset>";
    // Read after all the closing tags, to show that the refused levels leave the parser able to
    // take a further set.
    Html += "<frameset><frame src=after></frameset>";
    TRecordingFramePane Pane;
    TPage Page(Html);
    ASSERT_TRUE(Page.Parser.IsFrame(&Pane));
    Page.Parser.ParseFrame(&Pane, Pane.Top, QString(), nullptr);
    // The outermost level uses the set passed in by the caller, so 64 levels need only 63 created
    // sets. The second frameset adds none, as it goes to the top set again.
    EXPECT_EQ(Pane.Log.filter(QStringLiteral("sub ")).size(), 63);
    EXPECT_EQ(Pane.Log.filter(QStringLiteral("done ")).size(), 65);  // 64 nested levels, then the second set
    // This frame sits below the deepest accepted level, so it is dropped and not handed to an
    // outer set.
    EXPECT_TRUE(Pane.Log.filter(QStringLiteral("src=deep")).isEmpty());
    EXPECT_EQ(Pane.Log.filter(QStringLiteral("src=after")).size(), 1);
}

} // namespace
