       IDENTIFICATION DIVISION.
       PROGRAM-ID. LEE.
      * Every client of the three files, one line each, as COBOL reads
      * them.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT S ASSIGN TO "sec.dat" ORGANIZATION SEQUENTIAL.
           SELECT L ASSIGN TO "lin.dat" ORGANIZATION LINE SEQUENTIAL.
           SELECT R ASSIGN TO "rel.dat" ORGANIZATION RELATIVE
               ACCESS SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD S.
       01 SREG PIC X(59).
       FD L.
       01 LREG PIC X(59).
       FD R.
       01 RREG PIC X(59).
       WORKING-STORAGE SECTION.
       COPY "cliente.cpy".
       01 FIN PIC X.
       01 E1 PIC -(6)9.99.
       01 E2 PIC -(4)9.9.
       01 E3 PIC -(4)9.
       01 E4 PIC -(8)9.99.
       PROCEDURE DIVISION.
           OPEN INPUT S L R
           MOVE "N" TO FIN
           PERFORM UNTIL FIN = "S"
             READ S AT END MOVE "S" TO FIN
             NOT AT END MOVE SREG TO CLIENTE DISPLAY "S " WITH NO
               ADVANCING PERFORM MOSTRAR
           END-PERFORM
           MOVE "N" TO FIN
           PERFORM UNTIL FIN = "S"
             READ L AT END MOVE "S" TO FIN
             NOT AT END MOVE LREG TO CLIENTE DISPLAY "L " WITH NO
               ADVANCING PERFORM MOSTRAR
           END-PERFORM
           MOVE "N" TO FIN
           PERFORM UNTIL FIN = "S"
             READ R NEXT AT END MOVE "S" TO FIN
             NOT AT END MOVE RREG TO CLIENTE DISPLAY "R " WITH NO
               ADVANCING PERFORM MOSTRAR
           END-PERFORM
           CLOSE S L R
           STOP RUN.
       MOSTRAR.
           MOVE CLI-SALDO TO E1 MOVE CLI-DEUDA TO E2
           DISPLAY CLI-CODIGO "|" CLI-NOMBRE "|" E1 "|" E2 "|"
             WITH NO ADVANCING
           MOVE CLI-ANT TO E3 DISPLAY E3 "|" WITH NO ADVANCING
           MOVE CLI-AJUSTE TO E3 DISPLAY E3 "|" WITH NO ADVANCING
           MOVE CLI-PREVIO TO E3 DISPLAY E3 "|" WITH NO ADVANCING
           MOVE CLI-CUOTA TO E4
           DISPLAY CLI-VISITAS "|" E4 "|" CLI-PUNTOS "|" CLI-TEL(1)
             "|" CLI-TEL(2) "|" CLI-ANIO "|" CLI-MES "|" CLI-ESTADO.
