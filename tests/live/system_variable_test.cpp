// System variables: formats, refresh times, network values, and the groups a
// project gains when it is attached.
#include "live/system_variable.h"
#include "live/value_text.h"
#include "model/document_reader.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/window_services.h"
#include "platform/command_line.h"
#include "platform/network_adapters.h"
#include "platform/vesk_error.h"
#include <QDateTime>
#include <gtest/gtest.h>

using namespace vesk::platform;

namespace
{
// Gives out the same adapters at each call and reports success, so the network values under test
// do not depend on the machine's own interfaces.
class TFixedAdapters : public TNetworkAdapterSource
{
public:
    explicit TFixedAdapters(QList<TNetworkAdapterInfo> aAdapters) : fAdapters(std::move(aAdapters)) {}
    bool Enumerate(QList<TNetworkAdapterInfo>& aAdapters) override
    {
        aAdapters = fAdapters;
        return true;
    }
    QList<TNetworkAdapterInfo> fAdapters;
};

// Turns a date and time into the day count the variables' clock uses, with the time of day as the
// fraction. Multiplied by 86400 it gives seconds, by 1440 minutes.
double DaysOf(const QDateTime& aTime) { return VariableDateTimeFromQt(aTime); }

// Gives each test a clock it can move and clears the process-wide settings afterwards, so that no
// test sees what another one left behind.
struct SystemVariables : ::testing::Test
{
    void SetUp() override
    {
        // The lambda reads the member at each call, so a test moves the time just by assigning to
        // now.
        TResourceVariable::SetClock([this] { return now; });
    }
    void TearDown() override
    {
        // Tests that set up a project or a repository leave them to be deleted here. A null
        // pointer is no problem, since delete ignores it.
        delete GetProject();
        delete GetGlobalRepository();
        WindowServices() = TWindowServices();
        // The clock holds a pointer to this fixture, so it has to go before the fixture does.
        TResourceVariable::SetClock(nullptr);
        // The format test switches to US English; the other tests expect German texts.
        TVariableFormatSettings::SetProgram(QLocale(QLocale::German, QLocale::Germany));
        SetNetworkAdapterSource(nullptr);
        SetCommandLineArguments({});
    }
    // The quarter second past 17:45:30 shows that refresh times are cut to whole units: the next
    // second is 17:45:31.000, not 17:45:31.250.
    double now = DaysOf(QDateTime(QDate(2024, 2, 13), QTime(17, 45, 30, 250)));
};
} // namespace

TEST_F(SystemVariables, FormatNamesOfTheSampleTime)
{
    auto names = [](TResourceSystemVariableType aType) {
        std::unique_ptr<TResourceSystemVariable> v(TResourceSystemVariable::CreateManual(aType));
        return v->GetFormatNames();
    };
    // "Maerz" stands for the German month name, written with its umlaut.
    auto german = [](QStringList aTexts) {
        for (QString& t : aTexts)
            t.replace(QStringLiteral("Maerz"), QStringLiteral("M\u00e4r") + QLatin1Char('z'));
        return aTexts;
    };
    EXPECT_EQ(names(rsvtDate), german({"07.03.2001", "7.3.2001", "07.03.01", "07.03.", "7.3.", "Mittwoch, 7. Maerz", "7. Maerz 2001",
                                       "7. Maerz. 2001", "2001-03-07", "2001.03.07", "2001.3.7", "7-Maerz 01", "Maerz-7"}));
    // Both month name formats give the same text in German. The list must keep the duplicate,
    // because a position in it is the number SetFormat takes.
    EXPECT_EQ(names(rsvtDateMonth), german({"03", "3", "Maerz", "Maerz"}));
    EXPECT_EQ(names(rsvtTime), QStringList({"04:06:05", "04:06", "04:06 Uhr", "4:06:05 am", "4:06 am"}));
    EXPECT_EQ(names(rsvtTimeHour), QStringList({"04", "4", "4 am"}));
    EXPECT_TRUE(names(rsvtIPAddress).isEmpty());
    // The helper creates a new variable for each call, so the names below are made with the new
    // locale. Entry 9 changes from "2001.03.07" to "2001/03/07": its separator follows the locale.
    TVariableFormatSettings::SetProgram(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(names(rsvtDate).value(5), QStringLiteral("Wednesday, 7. March"));
    EXPECT_EQ(names(rsvtDate).value(9), QStringLiteral("2001/03/07"));
}

TEST_F(SystemVariables, ValuesAndRefreshTimes)
{
    std::unique_ptr<TResourceSystemVariable> time(TResourceSystemVariable::CreateManual(rsvtTime));
    EXPECT_EQ(time->Value().StrValue, QStringLiteral("17:45:30"));
    // Doubles are compared exactly here, so the formula has to round just as the code does: whole
    // seconds plus one, then back to days.
    EXPECT_EQ(time->NextAccess(), (std::trunc(now * 86400) + 1) / 86400); // each second
    time->SetFormat(1);                                                    // "hh:nn"
    EXPECT_EQ(time->Value().StrValue, QStringLiteral("17:45"));
    EXPECT_EQ(time->NextAccess(), (std::trunc(now * 1440) + 1) / 1440); // each minute
    const double due = time->NextAccess();
    // A tenth of a second before the due time, 17:45:59.9: the refresh must leave the due time as
    // it is.
    now = due - 0.1 / 86400;
    time->RefreshIfDue();
    EXPECT_EQ(time->NextAccess(), due);
    // Ten milliseconds after the due time. The change time checked below is this clock reading,
    // not the full minute at which the value fell due.
    now = DaysOf(QDateTime(QDate(2024, 2, 13), QTime(17, 46, 0, 10)));
    time->RefreshIfDue();
    EXPECT_EQ(time->Value().StrValue, QStringLiteral("17:46"));
    EXPECT_EQ(time->ValueChangeTime(), now);

    std::unique_ptr<TResourceSystemVariable> second(TResourceSystemVariable::CreateManual(rsvtTimeSecond));
    second->SetFormat(1);
    EXPECT_EQ(second->NextAccess(), (std::trunc(now * 86400) + 1) / 86400);
    std::unique_ptr<TResourceSystemVariable> year(TResourceSystemVariable::CreateManual(rsvtDateYear));
    year->SetFormat(7); // out of range: the first format
    EXPECT_EQ(year->Value().StrValue, QStringLiteral("2024"));
    EXPECT_EQ(year->Value().FloatValue, 2024);
    // A year is still looked at again at the next midnight, here the start of 14 February.
    EXPECT_EQ(year->NextAccess(), std::trunc(now) + 1);
    double lo = 0, hi = 0;
    // The bounds are filled through references and mean something only when the call returns true,
    // hence ASSERT.
    ASSERT_TRUE(year->GetScaleRange(lo, hi));
    EXPECT_EQ(lo, 2000);
    std::unique_ptr<TResourceSystemVariable> co2(TResourceSystemVariable::CreateManual(rsvtAddOnCO2));
    EXPECT_EQ(co2->Value().StrValue, QStringLiteral("552ppm"));
    EXPECT_DOUBLE_EQ(co2->Value().ScaleValue, 552.0 / 2000.0);
    // The clock values above have a due time ahead of now; this one has 0.
    EXPECT_EQ(co2->NextAccess(), 0);
    EXPECT_FALSE(co2->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_FALSE(co2->CanExport());
}

TEST_F(SystemVariables, NetworkValuesOfTheCurrentAdapter)
{
    std::unique_ptr<TResourceSystemVariable> ip(TResourceSystemVariable::CreateManual(rsvtIPAddress));
    // Without adapters the text says so and the number is 0, yet the state stays valid.
    EXPECT_EQ(ip->Value().StrValue, QStringLiteral("(Keine)")); // no adapter list
    EXPECT_EQ(ip->Value().FloatValue, 0);
    EXPECT_EQ(ip->Value().State, vvsValid);
    TNetworkAdapterInfo info;
    info.Description = QStringLiteral("eth0");
    info.Index = 2;
    info.MACAddress = QByteArray::fromHex("02AABBCCDDEE");
    info.IPAddress = QStringLiteral("192.168.1.20");
    info.SubnetMask = QStringLiteral("255.255.255.0");
    SetNetworkAdapterSource(std::make_unique<TFixedAdapters>(QList<TNetworkAdapterInfo>{info}));
    // Not used by name again, but it has to exist before the variables below read their values,
    // and it is created after the source so that it can find eth0.
    TNetworkAdapterList adapters;
    std::unique_ptr<TResourceSystemVariable> mask(TResourceSystemVariable::CreateManual(rsvtSubnetmask));
    EXPECT_EQ(mask->Value().StrValue, QStringLiteral("255.255.255.0"));
    // The first octet is the lowest byte: 255 + 255 * 256 + 255 * 65536 = 16777215. The other byte
    // order would give 4294967040.
    EXPECT_EQ(mask->Value().FloatValue, 16777215.0);
    std::unique_ptr<TResourceSystemVariable> gateway(TResourceSystemVariable::CreateManual(rsvtDefaultGateway));
    // The adapter was given no gateway. That reads as a zero address, not as the "(Keine)" shown
    // when there is no adapter.
    EXPECT_EQ(gateway->Value().StrValue, QStringLiteral("0.0.0.0"));
    std::unique_ptr<TResourceSystemVariable> mac(TResourceSystemVariable::CreateManual(rsvtMACAddress));
    EXPECT_EQ(mac->Value().StrValue, QStringLiteral("02:AA:BB:CC:DD:EE"));
    // Only the first four bytes count, again lowest first: 02 AA BB CC becomes 0xCCBBAA02, or
    // 3434850818. This is beyond a signed 32-bit integer, so the number must be built unsigned.
    EXPECT_EQ(mac->Value().FloatValue, double(0xCCBBAA02u));
}

TEST_F(SystemVariables, AttachingAProjectEnsuresTheGroupsInTypeOrder)
{
    QStringList status;
    WindowServices().SetStatusBar = [&](const QString& a, const QString&) {
        status << a;
        return true;
    };
    SetCommandLineArguments({QStringLiteral("-GlobalRepositoryEditable")});
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TVeskIoTProject* project = TVeskIoTProject::New();
    TNodeList* top = project->Repository()->Nodes()->SubNodes();
    // ASSERT, because the next line takes the first node without a check of its own.
    ASSERT_EQ(top->Count(), 1);
    auto* root = dynamic_cast<TSystemVariableNode*>(top->Get(0));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetText(), QStringLiteral("Systemvariablen"));
    ASSERT_EQ(root->SubNodes()->Count(), 3);
    QStringList groups;
    QList<int> types;
    // Collects the types group by group in tree order. The casts are unchecked, so every item in a
    // group must be a reference node to a system variable.
    for (int g = 0; g < 3; ++g) {
        TBaseNode* group = root->SubNodes()->Get(g);
        groups << group->GetText();
        for (TResourceItem* item : group->SubNodes()->Items())
            types << int(static_cast<TResourceSystemVariable*>(static_cast<TReferenceNode*>(item)->Reference())->Type());
    }
    EXPECT_EQ(groups, QStringList({"Datum & Zeit", "Vesk Switch", "Vesk AddOn"}));
    ASSERT_EQ(types.size(), cSystemVariableTypeCount);
    // Together with the size check this proves that each type is there exactly once and in enum
    // order across the group borders.
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i], i);
    // Groups added while attaching must not make a new project look changed.
    EXPECT_FALSE(project->IsModified());

    // A variable moved into a folder goes back; nothing is added twice.
    TFolderNode* folder = TFolderNode::CreateManual(QStringLiteral("Ordner"));
    top->Insert(folder, 0);
    TBaseNode* moved = root->SubNodes()->Get(2)->SubNodes()->Get(0);
    // Remove only takes the node out and does not delete it; the same pointer goes into the folder
    // next.
    root->SubNodes()->Get(2)->SubNodes()->Remove(moved);
    folder->SubNodes()->AddToEnd(moved);
    project->EnsureSystemVariables();
    EXPECT_EQ(folder->SubNodes()->Count(), 0);
    EXPECT_EQ(root->SubNodes()->Get(2)->SubNodes()->Count(), 5);
    // The same node comes back, not a new one, and it goes to the end: it was at position 0 and is
    // now at 4, so the type order inside the group is not restored.
    EXPECT_EQ(root->SubNodes()->Get(2)->SubNodes()->Get(4), moved);

    // The status bar: project, library, both.
    status.clear();
    // Each of the four calls reports once, in this order: nothing changed, project changed, both
    // changed, then only the library, since resetting the project leaves the library's mark in
    // place.
    project->ResetModified();
    project->Modified();
    GetGlobalRepository()->Modified();
    project->ResetModified();
    EXPECT_EQ(status, QStringList({"", "geändert!", "Projekt & Vesk Bibliothek geändert!", "Vesk Bibliothek geändert!"}));
    WindowServices().SetStatusBar = nullptr; // the list goes with this test
}

TEST_F(SystemVariables, UnknownTypeStopsTheLoad)
{
    TResourceSystemVariable v;
    TDocumentReader reader;
    try {
        // An unknown type name must stop the load and appear in the message, not leave the
        // variable with a default type.
        reader.LoadFromJSONUtf8(v, R"({"Object": {"Classname": "TResourceSystemVariable", "Type": "rsvtWeather"}})");
        ADD_FAILURE();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceSystemVariable.LoadFromJSON(Unknown Type rsvtWeather)"));
    }
}
