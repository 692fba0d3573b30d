/*
 * Builds the one set of services on first call, filling just the two clipboard functions; the
 * other services stay empty until assigned. Without a QGuiApplication, setting text does nothing
 * and reading gives an empty string.
 */
#include "model/model_services.h"
#include <QClipboard>
#include <QGuiApplication>

TModelServices& ModelServices()
{
    static TModelServices services = [] {
        TModelServices s;
        s.SetClipboardText = [](const QString& aText) {
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                app->clipboard()->setText(aText);
        };
        s.GetClipboardText = []() -> QString {
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return app->clipboard()->text();
            return QString();
        };
        return s;
    }();
    return services;
}
