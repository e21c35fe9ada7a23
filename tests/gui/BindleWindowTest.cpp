#include <QtTest>

class BindleWindowTest : public QObject {
  Q_OBJECT
};

QTEST_MAIN(BindleWindowTest)
#include "BindleWindowTest.moc"
