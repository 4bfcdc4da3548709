#pragma once
// A fresh installation folder for one test: the executable is pretended to
// live in it and Comun is initialised from the given arguments.

#include "core/Programa.h"
#include "settings/Comun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class Instalacion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        carpeta_ = QDir(tmp_.path()).canonicalPath();
        zel::setExecutablePath(carpeta_ + QStringLiteral("/AdminEmpleadosZel"));
        Inicializar_Comun({});
    }
    void TearDown() override
    {
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }
    QString ruta(const QString& relativa) const { return carpeta_ + u'/' + relativa; }
    void escribir(const QString& ruta, const QByteArray& bytes)
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
        f.write(bytes);
    }
    QByteArray leer(const QString& ruta) const
    {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir tmp_;
    QString carpeta_;
};
