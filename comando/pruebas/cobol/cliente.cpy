      * The client record, in every USAGE a GnuCOBOL file holds.
       01 CLIENTE.
          05 CLI-CODIGO       PIC 9(5).
          05 CLI-NOMBRE       PIC X(10).
          05 CLI-SALDO        PIC S9(5)V99 COMP-3.
          05 CLI-DEUDA        PIC S9(3)V9.
          05 CLI-ANT          PIC S9(3) SIGN LEADING.
          05 CLI-AJUSTE       PIC S9(3) SIGN TRAILING SEPARATE.
          05 CLI-PREVIO       PIC S9(3) SIGN LEADING SEPARATE.
          05 CLI-VISITAS      PIC 9(4) COMP.
          05 CLI-CUOTA        PIC S9(7)V99 BINARY.
          05 CLI-PUNTOS       PIC S9(4) COMP-5.
          05 FILLER           PIC X(2).
          05 CLI-TEL          PIC X(4) OCCURS 2 TIMES.
          05 CLI-FECHA.
             10 CLI-ANIO      PIC 9(4).
             10 CLI-MES       PIC 99.
          05 CLI-FECHA-N REDEFINES CLI-FECHA PIC 9(6).
          05 CLI-ESTADO       PIC X VALUE 'A'.
             88 CLI-ACTIVO    VALUE 'A'.
