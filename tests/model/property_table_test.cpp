// Property tables: one declaration drives load, save, assign, comparison and
// the undoable setter of a class.
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/document_writer.h"
#include "model/property_table.h"
#include "platform/vesk_error.h"
#include "recording_doubles.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
QString StyleText(quint8 aStyle) { return aStyle ? QStringLiteral("[bold]") : QStringLiteral("[]"); }
// Any text but "[bold]" gives 0, so this reader knows no unreadable text.
quint8 StyleFromText(const QString& aText) { return aText == QLatin1String("[bold]") ? 1 : 0; }
// A default supplied by a function instead of a constant; the Port row takes its address.
quint16 PlatformPort() { return 1883; }
} // namespace

// The test subject, with one row for nearly each kind of field. Visible has no WRITE and some
// fields have no property at all, so Assign has to deal with values that no setter can take. The
// other setters go through the table, which finds the row by its member pointer.
class TTableThing : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(quint16 Port READ Port WRITE SetPort)
    Q_PROPERTY(TVeskLEDColor Led READ Led WRITE SetLed)
    Q_PROPERTY(double Upper READ Upper WRITE SetUpper)
    Q_PROPERTY(bool Visible READ Visible)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
    // A nested struct makes the table reach Upper through two member pointers. Lower has no row,
    // which the test of faulty tables relies on.
    struct TLimits
    {
        double Lower = 0;
        double Upper = 100;
    };

    explicit TTableThing(TItem* aOwner = nullptr) : TResourceItem(aOwner), fChildren(new TResourceItemList(this)) {}
    // Loading can put another list into fChildren, so this deletes whichever list the field holds
    // now, not necessarily the one from the constructor.
    ~TTableThing() override
    {
        fChildren->SetOwner(nullptr);
        delete fChildren;
    }
    static const TPropertyTable<TTableThing>& Properties();

    const QString& Caption() const { return fCaption; }
    int Count() const { return fCount; }
    quint16 Port() const { return fPort; }
    TVeskLEDColor Led() const { return fLed; }
    double Upper() const { return fLimits.Upper; }
    bool Visible() const { return fVisible; }
    bool Selected() const { return fSelected; }
    // Set returns whether the value really changed, and Changed notes the name only then. The
    // other setters work the same way.
    void SetCaption(const QString& aValue) { Changed("Caption", Properties().Set(*this, &TTableThing::fCaption, aValue)); }
    void SetCount(int aValue) { Changed("Count", Properties().Set(*this, &TTableThing::fCount, aValue)); }
    void SetPort(quint16 aValue) { Changed("Port", Properties().Set(*this, &TTableThing::fPort, aValue)); }
    void SetLed(TVeskLEDColor aValue) { Changed("Led", Properties().Set(*this, &TTableThing::fLed, aValue)); }
    void SetUpper(double aValue) { Changed("Upper", Properties().Set(*this, &TTableThing::fLimits, &TLimits::Upper, aValue)); }
    void SetSelected(bool aValue) { Changed("Selected", Properties().Set(*this, &TTableThing::fSelected, aValue)); }
    TResourceItemList* Children() const { return fChildren; }
    bool HasChildren() const { return fChildren->Count() > 0; }

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override
    {
        TResourceItem::LoadFromJSON(aJSON, aLoader);
        Properties().Load(*this, aJSON, aLoader);
    }
    // The base class writes first, so GUID and EditName stand before the rows. The expected texts
    // depend on this order.
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override
    {
        TResourceItem::SaveToJSON(aJSON, aParams);
        Properties().Save(*this, aJSON, aParams);
    }
    // A source of another class fails the cast and gives only its base part. For a matching one
    // the table runs the setters before the base class assigns its share.
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override
    {
        if (auto* source = dynamic_cast<TTableThing*>(aSource))
            Properties().Assign(*this, *source, aFlags, aCloneList);
        TResourceItem::Assign(aSource, aFlags, aCloneList);
    }

    // What the setters saw change, in order (their side effect).
    QStringList fChanges;
    // The fields are public so that tests can write them past the setters, which leaves fChanges
    // and the undo records untouched. Their initial values equal what the table loads for missing
    // keys.
    QString fCaption;
    qint32 fCount = 7;
    quint16 fPort = 1883;
    TVeskLEDColor fLed = vkcOff;
    TLimits fLimits;
    TColor fTint = clWhite;
    quint8 fStyle = 0;
    bool fVisible = true;
    bool fSelected = false;
    QList<QUuid> fTags;

private:
    // Callers pass the result of Set straight in, so setting an equal value leaves no entry.
    void Changed(const char* aName, bool aChanged)
    {
        if (aChanged)
            fChanges << QLatin1String(aName);
    }
    TResourceItemList* fChildren;
};

// The order of the rows is the order of the saved keys and of the setters run by Assign. A row's
// name is its JSON key and, unless Property names another one or the row is Unpublished, also the
// property it must match. That is why the key LED needs Property("Led").
const TPropertyTable<TTableThing>& TTableThing::Properties()
{
    using C = TTableThing;
    using P = TPropertyTable<C>;
    // The table is built once, on the first call, and shared by all instances, so it must hold
    // nothing that belongs to a single object. Selected is Transient: it is neither saved nor
    // compared, yet Assign still passes it on. Children is written only while HasChildren returns
    // true.
    static const P table{
        P::String("Caption", &C::fCaption).Flags(spfRefreshByResource),
        P::Integer("Count", &C::fCount).Default(7),
        P::Word("Port", &C::fPort).DefaultFrom(&PlatformPort),
        P::Enum("LED", &C::fLed).Property("Led"),
        P::Float("Upper", &C::fLimits, &TLimits::Upper).Default(100),
        P::Color("Tint", &C::fTint).Unpublished(),
        P::Text("Style", &C::fStyle, &StyleText, &StyleFromText).Unpublished(),
        P::Boolean("Visible", &C::fVisible).Default(true),
        P::GUIDArray("Tags", &C::fTags).Unpublished(),
        P::Transient("Selected", &C::fSelected).Flags(spfRefreshByResource | spfNoModified | spfNoUndo),
        P::Child("Children", &C::fChildren).WrittenWhen(&C::HasChildren),
    };
    return table;
}

// A field the update thread reads (atomic) and one that Assign leaves alone.
class TSharedThing : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TVeskLEDColor Led READ Led WRITE SetLed)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)

public:
    static const TPropertyTable<TSharedThing>& Properties();
    TVeskLEDColor Led() const { return fLed.load(); }
    // Set returns a bool, so fChanged counts real changes and ignores calls with the value already
    // held.
    void SetLed(TVeskLEDColor aValue) { fChanged += Properties().Set(*this, &TSharedThing::fLed, aValue); }
    int Zoom() const { return fZoom; }
    void SetZoom(int aValue) { fChanged += Properties().Set(*this, &TSharedThing::fZoom, qint32(aValue)); }
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override
    {
        TResourceItem::LoadFromJSON(aJSON, aLoader);
        Properties().Load(*this, aJSON, aLoader);
    }
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override
    {
        TResourceItem::SaveToJSON(aJSON, aParams);
        Properties().Save(*this, aJSON, aParams);
    }
    // Both rows are offered to the table here; Zoom stays as it is because its row is marked
    // NotAssigned, not because of anything in this method.
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override
    {
        if (auto* source = dynamic_cast<TSharedThing*>(aSource))
            Properties().Assign(*this, *source, aFlags, aCloneList);
        TResourceItem::Assign(aSource, aFlags, aCloneList);
    }

    // A new object starts with vkcOff, while the row's default is vkcGreen. The two differ, so a
    // test can tell a loaded default from a field that was never touched.
    std::atomic<TVeskLEDColor> fLed{vkcOff};
    qint32 fZoom = 1;
    int fChanged = 0;
};

const TPropertyTable<TSharedThing>& TSharedThing::Properties()
{
    using C = TSharedThing;
    using P = TPropertyTable<C>;
    // The row for the atomic LED is declared like that of a plain field; the table does the
    // loading and storing.
    static const P table{
        P::Enum("LED", &C::fLed).Property("Led").Default(vkcGreen),
        P::Integer("Zoom", &C::fZoom).NotAssigned(),
    };
    return table;
}

#include "property_table_test.moc"

namespace
{
// Pads the number with zeros to the twelve digits of the last group, so G(5) ends in 000000000005.
// Fixed GUIDs make the saved text predictable.
QUuid G(int aN) { return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(aN, 12, 10, QLatin1Char('0'))); }

struct PropertyTables : ::testing::Test
{
    // The round trip creates the child list and its item from the class names in the text, so
    // these classes have to be registered before anything is loaded. This runs before each test
    // and registers them repeatedly.
    void SetUp() override
    {
        RegisterItemClass<TTableThing>();
        RegisterItemClass<TSharedThing>();
        RegisterItemClass<TResourceItemList>();
        RegisterItemClass<TResourceItem>();
    }

    // Wraps the given keys in a complete document. They follow a comma, so at least one key is
    // needed: an empty string would leave invalid JSON.
    static std::unique_ptr<TTableThing> Load(const char* aObjectKeys)
    {
        auto thing = std::make_unique<TTableThing>();
        TDocumentReader reader;
        reader.LoadFromJSONUtf8(*thing, std::string("{\"Object\": {\"Classname\": \"TTableThing\", ") + aObjectKeys + "}}");
        return thing;
    }
};
} // namespace

TEST_F(PropertyTables, SavesRowsInTableOrderWithTheirEncodings)
{
    TTableThing thing;
    thing.SetGUID(G(1));
    thing.fCaption = QStringLiteral("Küche");
    thing.fCount = -3;
    thing.fLed = vkcBlue;
    thing.fLimits.Upper = 2.5;
    thing.fTint = clNone;
    thing.fStyle = 1;
    thing.fVisible = false;
    thing.fTags = {G(2)};
    // Set to true although the text below has no such key: a transient row is not saved.
    thing.fSelected = true;
    // The whole text is compared, which pins the order and the encoding of each row. Port is
    // written although it holds its default, so a default does not suppress a key. Children is
    // absent because the list is still empty.
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(thing, 0),
              "{\"Object\":{\"Classname\":\"TTableThing\",\"GUID\":\"{00000000-0000-0000-0000-000000000001}\",\"EditName\":\"\","
              "\"Caption\":\"Küche\",\"Count\":-3,\"Port\":1883,\"LED\":\"vkcBlue\",\"Upper\":2.5,\"Tint\":\"clNone\","
              "\"Style\":\"[bold]\",\"Visible\":false,\"Tags\":[\"{00000000-0000-0000-0000-000000000002}\"]}}");

    // A written-when rule: the children appear once there are some.
    auto* child = new TResourceItem();
    // The list is filled only now, so the same object shows both sides of the WrittenWhen rule.
    child->SetGUID(G(3));
    thing.Children()->AddToEnd(child);
    const std::string text = TDocumentWriter::SaveToJSONUtf8(thing, 0);
    EXPECT_NE(text.find("\"Children\":{\"Classname\":\"TResourceItemList\""), std::string::npos) << text;
}

TEST_F(PropertyTables, MissingOrUnreadableKeysLoadTheirDefaults)
{
    // Nothing given: each row's default, or what its reader leaves.
    auto empty = Load("\"GUID\": \"{00000000-0000-0000-0000-000000000001}\"");
    EXPECT_EQ(empty->fCaption, QString());
    EXPECT_EQ(empty->fCount, 7);
    EXPECT_EQ(empty->fPort, 1883);
    // The LED row declares no default, and vkcOff is what remains for a missing or unknown name.
    EXPECT_EQ(empty->fLed, vkcOff);
    EXPECT_EQ(empty->fLimits.Upper, 100);
    EXPECT_EQ(empty->fTint, clWhite);
    EXPECT_EQ(empty->fStyle, 0);
    EXPECT_TRUE(empty->fVisible);
    EXPECT_TRUE(empty->fTags.isEmpty());

    // Wrong types and out-of-range numbers count as missing.
    auto bad = Load("\"Count\": \"x\", \"Port\": 70000, \"LED\": \"vkcPurple\", \"Upper\": true, \"Visible\": 1, \"Style\": 3");
    EXPECT_EQ(bad->fCount, 7);
    // A quint16 ends at 65535. 70000 must fall back to 1883 and not wrap around to 70000 - 65536 =
    // 4464.
    EXPECT_EQ(bad->fPort, 1883);
    EXPECT_EQ(bad->fLed, vkcOff);
    EXPECT_EQ(bad->fLimits.Upper, 100);
    EXPECT_TRUE(bad->fVisible);

    // A zero or false that is given counts as a value and must not be replaced by the default of
    // 7, 1883 or true. Names of enum values are read without regard to case. JSON has no number
    // for infinity, so it arrives as the string "INF".
    auto given = Load("\"Count\": 0, \"Port\": 0, \"LED\": \"VKCRED\", \"Upper\": \"INF\", \"Visible\": false, \"Style\": \"[bold]\"");
    EXPECT_EQ(given->fCount, 0);
    EXPECT_EQ(given->fPort, 0);
    EXPECT_EQ(given->fLed, vkcRed);
    EXPECT_TRUE(std::isinf(given->fLimits.Upper));
    EXPECT_FALSE(given->fVisible);
    EXPECT_EQ(given->fStyle, 1);
    // Loading is no edit: no setter ran.
    EXPECT_TRUE(given->fChanges.isEmpty());
}

TEST_F(PropertyTables, RoundTripKeepsEveryRowAndALoadedChildReplacesTheOwnOne)
{
    TTableThing thing;
    thing.fCaption = QStringLiteral("a \"b\"");
    thing.fCount = 42;
    thing.fPort = 8883;
    thing.fLed = vkcCyan;
    // 0.1 has no exact binary form, so this fails if the writer drops digits that are needed to
    // read back the same double.
    thing.fLimits.Upper = 0.1;
    thing.fTint = 0x00123456;
    thing.fStyle = 1;
    thing.fVisible = false;
    thing.fTags = {G(5), G(6)};
    auto* child = new TResourceItem();
    child->SetEditName(QStringLiteral("kid"));
    thing.Children()->AddToEnd(child);

    const std::string text = TDocumentWriter::SaveToJSONUtf8(thing, jspFormatted);
    TTableThing loaded;
    // Remembered to show below that loading put in a new list. It is compared only as an address,
    // since the old list may no longer exist by then.
    TResourceItemList* own = loaded.Children();
    TDocumentReader reader;
    reader.LoadFromJSONUtf8(loaded, text);
    // Equal passes over unpublished rows, so Tint, Style and Tags need checks of their own.
    EXPECT_TRUE(TTableThing::Properties().Equal(thing, loaded));
    EXPECT_EQ(loaded.fTint, thing.fTint);
    EXPECT_EQ(loaded.fStyle, 1);
    EXPECT_EQ(loaded.fTags, thing.fTags);
    ASSERT_NE(loaded.Children(), own);
    ASSERT_EQ(loaded.Children()->Count(), 1);
    EXPECT_EQ(loaded.Children()->Get(0)->EditName(), QStringLiteral("kid"));
    // The new list must point back to the object that now holds it, not to whatever it had while
    // being read.
    EXPECT_EQ(loaded.Children()->Owner(), &loaded);
    // Saving again gives the same text, which also covers rows that no check above names.
    EXPECT_EQ(TDocumentWriter::SaveToJSONUtf8(loaded, jspFormatted), text);
}

TEST_F(PropertyTables, ComparisonLooksAtPublishedStoredRowsOnly)
{
    TTableThing a, b;
    EXPECT_TRUE(TTableThing::Properties().Equal(a, b));
    b.fTint = clBlack;     // unpublished
    b.fSelected = true;    // not stored
    EXPECT_TRUE(TTableThing::Properties().Equal(a, b));
    b.fLimits.Upper = 99;  // published, stored
    EXPECT_FALSE(TTableThing::Properties().Equal(a, b));
    // Undoes the first difference, so the LED alone decides the next result.
    b.fLimits.Upper = a.fLimits.Upper;
    b.fLed = vkcRed;
    EXPECT_FALSE(TTableThing::Properties().Equal(a, b));
}

TEST_F(PropertyTables, AssignRunsTheSettersOfWritablePropertiesAndCopiesTheRest)
{
    TTableThing source, target;
    source.fCaption = QStringLiteral("c");
    source.fCount = 1;
    source.fLimits.Upper = 5;
    source.fTint = clBlack;
    source.fVisible = false;
    source.fSelected = true;
    source.fTags = {G(9)};
    source.Children()->AddToEnd(new TResourceItem());
    // Port and LED are equal on both sides and therefore missing from the changes below. Selected
    // is there although it is never saved.
    target.Assign(&source, 0, nullptr);
    // Setters in table order, only where the value differs.
    EXPECT_EQ(target.fChanges, QStringList({QStringLiteral("Caption"), QStringLiteral("Count"), QStringLiteral("Upper"), QStringLiteral("Selected")}));
    EXPECT_EQ(target.fTint, clBlack);  // unpublished: copied
    EXPECT_FALSE(target.fVisible);     // read-only property: copied
    EXPECT_EQ(target.fTags, source.fTags);
    EXPECT_EQ(target.Children()->Count(), 1); // the child list assigned
}

TEST_F(PropertyTables, SetterRecordsUndoAndRefreshesAsTheRowSays)
{
    TTableThing thing;
    // Both doubles are declared after the thing, so they uninstall themselves before it is
    // destroyed.
    TRecordingUndo undo;
    TRecordingBindings bindings;
    thing.SetCount(8);
    thing.SetCount(8);           // same value: nothing
    thing.SetCaption(QStringLiteral("x"));
    thing.SetUpper(1.5);         // a field of a member struct
    thing.SetSelected(true);     // no undo, refreshed by resource
    // The recorder reads the property at the moment it is called, so Count=7 instead of 8 shows
    // that undo is recorded before the field changes. Selected is absent because of spfNoUndo.
    EXPECT_EQ(undo.fCalls, QStringList({QStringLiteral("property Count=7"), QStringLiteral("property Caption="), QStringLiteral("property Upper=100")}));
    // Rows with spfRefreshByResource make one combined call, not two separate ones. The second
    // SetCount(8) appears in neither list.
    EXPECT_EQ(bindings.fCalls, QStringList({QStringLiteral("property Count"), QStringLiteral("resource+property Caption"),
                                            QStringLiteral("property Upper"), QStringLiteral("resource+property Selected")}));
    EXPECT_EQ(thing.fLimits.Upper, 1.5);
    EXPECT_EQ(thing.fChanges, QStringList({QStringLiteral("Count"), QStringLiteral("Caption"), QStringLiteral("Upper"), QStringLiteral("Selected")}));
}

TEST_F(PropertyTables, MistakesInATableAreInternalFaults)
{
    // A row that names no published property of the class.
    struct TWrongName
    {
        // The faulty table is built inside a function, so the exception arises within EXPECT_THROW
        // and not while the test program starts.
        static void Build()
        {
            using P = TPropertyTable<TTableThing>;
            // The class has Count but no Counter, and the row is not marked Unpublished, so
            // building the table already fails.
            P table{P::Integer("Counter", &TTableThing::fCount)};
        }
    };
    EXPECT_THROW(TWrongName::Build(), EVeskError);
    // A field that is no row of the table.
    TTableThing thing;
    // Lower has the same type as Upper and lies in the same struct. Only the lookup by member
    // pointer can tell that it has no row.
    EXPECT_THROW(TTableThing::Properties().Set(thing, &TTableThing::fLimits, &TTableThing::TLimits::Lower, 1.0), EVeskError);
}

TEST_F(PropertyTables, AtomicFieldsAndRowsAssignLeavesAlone)
{
    TSharedThing thing;
    thing.SetGUID(G(1));
    thing.fLed = vkcBlue;
    thing.fZoom = 3;
    const std::string text = TDocumentWriter::SaveToJSONUtf8(thing, 0);
    EXPECT_EQ(text, "{\"Object\":{\"Classname\":\"TSharedThing\",\"GUID\":\"{00000000-0000-0000-0000-000000000001}\","
                    "\"EditName\":\"\",\"LED\":\"vkcBlue\",\"Zoom\":3}}");
    TSharedThing loaded;
    TDocumentReader().LoadFromJSONUtf8(loaded, text);
    EXPECT_EQ(loaded.fLed.load(), vkcBlue);
    EXPECT_TRUE(TSharedThing::Properties().Equal(thing, loaded));
    // The LED was blue before. An unreadable name must overwrite it with the default and not leave
    // the old value standing.
    TDocumentReader().LoadFromJSONUtf8(loaded, "{\"Object\":{\"Classname\":\"TSharedThing\",\"LED\":\"vkcPurple\"}}");
    EXPECT_EQ(loaded.fLed.load(), vkcGreen); // unreadable: the default
    EXPECT_FALSE(TSharedThing::Properties().Equal(thing, loaded));

    // The undoable setter of an atomic field; Assign takes the LED, not the zoom.
    TRecordingUndo undo;
    // The LED is already green from the load, so this call records nothing and only the change to
    // red counts.
    loaded.SetLed(vkcGreen);
    loaded.SetLed(vkcRed);
    EXPECT_EQ(undo.fCalls.size(), 1);
    // Only the start is compared, which leaves open how the enum value turns into text.
    EXPECT_TRUE(undo.fCalls.value(0).startsWith(QStringLiteral("property Led="))) << undo.fCalls.value(0).toStdString();
    EXPECT_EQ(loaded.fChanged, 1);
    TSharedThing target;
    target.Assign(&thing, 0, nullptr);
    EXPECT_EQ(target.fLed.load(), vkcBlue);
    // The change from off to blue went through SetLed once. Zoom is 3 in the source and keeps its
    // 1.
    EXPECT_EQ(target.fChanged, 1);
    EXPECT_EQ(target.fZoom, 1);
}
