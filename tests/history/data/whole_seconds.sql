-- A history file as devhost wrote it before it stored milliseconds: the first
-- six rows of a run against the simulator at --interval 0.5 (sqlite3 .dump).
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE history( id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL, data_id INTEGER NOT NULL, seq INTEGER NOT NULL, unix_time INTEGER NOT NULL, record BLOB NOT NULL, UNIQUE(device_id, seq));
INSERT INTO history VALUES(1,1,5077,1,1797651522,X'01000000130100000000000000000000010000000200000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262a');
INSERT INTO history VALUES(2,1,5077,2,1797651522,X'01000000130100000000000000000000010000000200000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262a');
INSERT INTO history VALUES(3,1,5077,3,1797651523,X'01000000130100000000000000000000010000000200000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262b');
INSERT INTO history VALUES(4,1,5077,4,1797651523,X'01000000130100000000000000000000010000000200000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262b');
INSERT INTO history VALUES(5,1,5077,5,1797651524,X'01000000f000000000000000000000000700000002000400040004000000080008000800000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001d0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262c');
INSERT INTO history VALUES(6,1,5077,6,1797651524,X'01000000f000000000000000000000000700000002003e003e003e0000006b006c006c0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000940100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ea070c1303262c');
CREATE TABLE history_columns( device_type TEXT NOT NULL, name TEXT NOT NULL, field TEXT NOT NULL, element INTEGER NOT NULL, unit TEXT NOT NULL, scale REAL NOT NULL, label TEXT NOT NULL, PRIMARY KEY(device_type, name));
INSERT INTO history_columns VALUES('igntc','data_id','data_id',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','battery_voltage','battery_voltage',0,'V',0.10000000000000000555,'battery');
INSERT INTO history_columns VALUES('igntc','reg_13','reg_13',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_14','reg_14',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_15','reg_15',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_16','reg_16',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_17','reg_17',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','engine_state','engine_state',0,'',1.0,'engine');
INSERT INTO history_columns VALUES('igntc','reg_163','reg_163',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','control_mode','control_mode',0,'',1.0,'control');
INSERT INTO history_columns VALUES('igntc','gen_v_l1_n','gen_v_l1_n',0,'V',1.0,'Generator voltage L1-N');
INSERT INTO history_columns VALUES('igntc','gen_v_l2_n','gen_v_l2_n',0,'V',1.0,'Generator voltage L2-N');
INSERT INTO history_columns VALUES('igntc','gen_v_l3_n','gen_v_l3_n',0,'V',1.0,'Generator voltage L3-N');
INSERT INTO history_columns VALUES('igntc','reg_251','reg_251',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','gen_v_l1_l2','gen_v_l1_l2',0,'V',1.0,'Generator voltage L1-L2');
INSERT INTO history_columns VALUES('igntc','gen_v_l2_l3','gen_v_l2_l3',0,'V',1.0,'Generator voltage L2-L3');
INSERT INTO history_columns VALUES('igntc','gen_v_l3_l1','gen_v_l3_l1',0,'V',1.0,'Generator voltage L3-L1');
INSERT INTO history_columns VALUES('igntc','reg_255','reg_255',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','gen_a_l1','gen_a_l1',0,'A',1.0,'Generator current L1');
INSERT INTO history_columns VALUES('igntc','gen_a_l2','gen_a_l2',0,'A',1.0,'Generator current L2');
INSERT INTO history_columns VALUES('igntc','gen_a_l3','gen_a_l3',0,'A',1.0,'Generator current L3');
INSERT INTO history_columns VALUES('igntc','reg_260','reg_260',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_263','reg_263',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_265','reg_265',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_266','reg_266',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_267','reg_267',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_268','reg_268',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_270','reg_270',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_271','reg_271',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_272','reg_272',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_273','reg_273',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_274','reg_274',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_275','reg_275',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_276','reg_276',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_277','reg_277',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_278','reg_278',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_279','reg_279',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_280','reg_280',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_281','reg_281',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_282','reg_282',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_287','reg_287',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_288','reg_288',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_289','reg_289',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_290','reg_290',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_291','reg_291',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_292','reg_292',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_293','reg_293',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_294','reg_294',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_295','reg_295',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_301','reg_301',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_302','reg_302',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','reg_303','reg_303',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','rpm','rpm',0,'rpm',1.0,'Engine speed');
INSERT INTO history_columns VALUES('igntc','alarm1_0','alarm1',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm1_1','alarm1',1,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm1_2','alarm1',2,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm1_3','alarm1',3,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm1_4','alarm1',4,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm1_5','alarm1',5,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm2_0','alarm2',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm2_1','alarm2',1,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_0','alarm3',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_1','alarm3',1,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_2','alarm3',2,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_3','alarm3',3,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_4','alarm3',4,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_5','alarm3',5,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_6','alarm3',6,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_7','alarm3',7,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_8','alarm3',8,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_9','alarm3',9,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_10','alarm3',10,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_11','alarm3',11,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_12','alarm3',12,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_13','alarm3',13,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_14','alarm3',14,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_15','alarm3',15,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_16','alarm3',16,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_17','alarm3',17,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_18','alarm3',18,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_19','alarm3',19,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_20','alarm3',20,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_21','alarm3',21,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_22','alarm3',22,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_23','alarm3',23,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_24','alarm3',24,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_25','alarm3',25,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_26','alarm3',26,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_27','alarm3',27,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_28','alarm3',28,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_29','alarm3',29,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_30','alarm3',30,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_31','alarm3',31,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_32','alarm3',32,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_33','alarm3',33,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_34','alarm3',34,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_35','alarm3',35,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_36','alarm3',36,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_37','alarm3',37,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_38','alarm3',38,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_39','alarm3',39,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_40','alarm3',40,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_41','alarm3',41,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_42','alarm3',42,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_43','alarm3',43,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_44','alarm3',44,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_45','alarm3',45,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_46','alarm3',46,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_47','alarm3',47,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm3_48','alarm3',48,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_0','alarm4',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_1','alarm4',1,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_2','alarm4',2,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_3','alarm4',3,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_4','alarm4',4,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_5','alarm4',5,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_6','alarm4',6,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_7','alarm4',7,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_8','alarm4',8,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_9','alarm4',9,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_10','alarm4',10,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_11','alarm4',11,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_12','alarm4',12,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_13','alarm4',13,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_14','alarm4',14,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_15','alarm4',15,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_16','alarm4',16,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_17','alarm4',17,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_18','alarm4',18,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_19','alarm4',19,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_20','alarm4',20,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_21','alarm4',21,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_22','alarm4',22,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_23','alarm4',23,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm4_24','alarm4',24,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm5_0','alarm5',0,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm5_1','alarm5',1,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm5_2','alarm5',2,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','alarm5_3','alarm5',3,'',1.0,'');
INSERT INTO history_columns VALUES('igntc','time_stamp','time_stamp',0,'',1.0,'');
CREATE VIEW "igntc" AS WITH digits(pairs) AS (SELECT '00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ')
 SELECT id AS history_id, device_id, seq, unix_time, datetime(unix_time, 'unixepoch', 'localtime') AS local_time,
 (((instr((SELECT pairs FROM digits), hex(substr(record, 1, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 2, 1))) - 1) / 3) * 256 + ((instr((SELECT pairs FROM digits), hex(substr(record, 3, 1))) - 1) / 3) * 65536 + ((instr((SELECT pairs FROM digits), hex(substr(record, 4, 1))) - 1) / 3) * 16777216) AS "data_id",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 5, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 6, 1))) - 1) / 3) * 256) / 10.0 AS "battery_voltage",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 7, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 8, 1))) - 1) / 3) * 256) AS "reg_13",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 9, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 10, 1))) - 1) / 3) * 256) AS "reg_14",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 11, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 12, 1))) - 1) / 3) * 256) AS "reg_15",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 13, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 14, 1))) - 1) / 3) * 256) AS "reg_16",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 15, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 16, 1))) - 1) / 3) * 256) AS "reg_17",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 17, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 18, 1))) - 1) / 3) * 256) AS "engine_state",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 19, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 20, 1))) - 1) / 3) * 256) AS "reg_163",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 21, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 22, 1))) - 1) / 3) * 256) AS "control_mode",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 23, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 24, 1))) - 1) / 3) * 256) AS "gen_v_l1_n",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 25, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 26, 1))) - 1) / 3) * 256) AS "gen_v_l2_n",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 27, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 28, 1))) - 1) / 3) * 256) AS "gen_v_l3_n",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 29, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 30, 1))) - 1) / 3) * 256) AS "reg_251",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 31, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 32, 1))) - 1) / 3) * 256) AS "gen_v_l1_l2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 33, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 34, 1))) - 1) / 3) * 256) AS "gen_v_l2_l3",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 35, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 36, 1))) - 1) / 3) * 256) AS "gen_v_l3_l1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 37, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 38, 1))) - 1) / 3) * 256) AS "reg_255",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 39, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 40, 1))) - 1) / 3) * 256) AS "gen_a_l1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 41, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 42, 1))) - 1) / 3) * 256) AS "gen_a_l2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 43, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 44, 1))) - 1) / 3) * 256) AS "gen_a_l3",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 45, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 46, 1))) - 1) / 3) * 256) AS "reg_260",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 47, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 48, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 48, 1))) - 1) / 3) >= 128) * 65536) AS "reg_263",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 49, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 50, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 50, 1))) - 1) / 3) >= 128) * 65536) AS "reg_265",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 51, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 52, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 52, 1))) - 1) / 3) >= 128) * 65536) AS "reg_266",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 53, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 54, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 54, 1))) - 1) / 3) >= 128) * 65536) AS "reg_267",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 55, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 56, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 56, 1))) - 1) / 3) >= 128) * 65536) AS "reg_268",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 57, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 58, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 58, 1))) - 1) / 3) >= 128) * 65536) AS "reg_270",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 59, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 60, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 60, 1))) - 1) / 3) >= 128) * 65536) AS "reg_271",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 61, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 62, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 62, 1))) - 1) / 3) >= 128) * 65536) AS "reg_272",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 63, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 64, 1))) - 1) / 3) * 256) AS "reg_273",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 65, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 66, 1))) - 1) / 3) * 256) AS "reg_274",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 67, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 68, 1))) - 1) / 3) * 256) AS "reg_275",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 69, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 70, 1))) - 1) / 3) * 256) AS "reg_276",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 71, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 72, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 72, 1))) - 1) / 3) >= 128) * 65536) AS "reg_277",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 73, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 74, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 74, 1))) - 1) / 3) >= 128) * 65536) AS "reg_278",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 75, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 76, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 76, 1))) - 1) / 3) >= 128) * 65536) AS "reg_279",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 77, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 78, 1))) - 1) / 3) * 256) AS "reg_280",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 79, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 80, 1))) - 1) / 3) * 256) AS "reg_281",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 81, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 82, 1))) - 1) / 3) * 256) AS "reg_282",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 83, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 84, 1))) - 1) / 3) * 256) AS "reg_287",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 85, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 86, 1))) - 1) / 3) * 256) AS "reg_288",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 87, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 88, 1))) - 1) / 3) * 256) AS "reg_289",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 89, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 90, 1))) - 1) / 3) * 256) AS "reg_290",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 91, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 92, 1))) - 1) / 3) * 256) AS "reg_291",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 93, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 94, 1))) - 1) / 3) * 256) AS "reg_292",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 95, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 96, 1))) - 1) / 3) * 256) AS "reg_293",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 97, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 98, 1))) - 1) / 3) * 256) AS "reg_294",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 99, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 100, 1))) - 1) / 3) * 256) AS "reg_295",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 101, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 102, 1))) - 1) / 3) * 256) AS "reg_301",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 103, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 104, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 104, 1))) - 1) / 3) >= 128) * 65536) AS "reg_302",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 105, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 106, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 106, 1))) - 1) / 3) >= 128) * 65536) AS "reg_303",
 ((((instr((SELECT pairs FROM digits), hex(substr(record, 107, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 108, 1))) - 1) / 3) * 256) - (((instr((SELECT pairs FROM digits), hex(substr(record, 108, 1))) - 1) / 3) >= 128) * 65536) AS "rpm",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 109, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 110, 1))) - 1) / 3) * 256) AS "alarm1_0",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 111, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 112, 1))) - 1) / 3) * 256) AS "alarm1_1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 113, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 114, 1))) - 1) / 3) * 256) AS "alarm1_2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 115, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 116, 1))) - 1) / 3) * 256) AS "alarm1_3",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 117, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 118, 1))) - 1) / 3) * 256) AS "alarm1_4",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 119, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 120, 1))) - 1) / 3) * 256) AS "alarm1_5",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 121, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 122, 1))) - 1) / 3) * 256) AS "alarm2_0",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 123, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 124, 1))) - 1) / 3) * 256) AS "alarm2_1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 125, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 126, 1))) - 1) / 3) * 256) AS "alarm3_0",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 127, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 128, 1))) - 1) / 3) * 256) AS "alarm3_1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 129, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 130, 1))) - 1) / 3) * 256) AS "alarm3_2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 131, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 132, 1))) - 1) / 3) * 256) AS "alarm3_3",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 133, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 134, 1))) - 1) / 3) * 256) AS "alarm3_4",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 135, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 136, 1))) - 1) / 3) * 256) AS "alarm3_5",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 137, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 138, 1))) - 1) / 3) * 256) AS "alarm3_6",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 139, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 140, 1))) - 1) / 3) * 256) AS "alarm3_7",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 141, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 142, 1))) - 1) / 3) * 256) AS "alarm3_8",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 143, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 144, 1))) - 1) / 3) * 256) AS "alarm3_9",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 145, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 146, 1))) - 1) / 3) * 256) AS "alarm3_10",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 147, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 148, 1))) - 1) / 3) * 256) AS "alarm3_11",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 149, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 150, 1))) - 1) / 3) * 256) AS "alarm3_12",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 151, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 152, 1))) - 1) / 3) * 256) AS "alarm3_13",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 153, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 154, 1))) - 1) / 3) * 256) AS "alarm3_14",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 155, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 156, 1))) - 1) / 3) * 256) AS "alarm3_15",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 157, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 158, 1))) - 1) / 3) * 256) AS "alarm3_16",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 159, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 160, 1))) - 1) / 3) * 256) AS "alarm3_17",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 161, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 162, 1))) - 1) / 3) * 256) AS "alarm3_18",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 163, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 164, 1))) - 1) / 3) * 256) AS "alarm3_19",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 165, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 166, 1))) - 1) / 3) * 256) AS "alarm3_20",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 167, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 168, 1))) - 1) / 3) * 256) AS "alarm3_21",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 169, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 170, 1))) - 1) / 3) * 256) AS "alarm3_22",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 171, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 172, 1))) - 1) / 3) * 256) AS "alarm3_23",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 173, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 174, 1))) - 1) / 3) * 256) AS "alarm3_24",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 175, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 176, 1))) - 1) / 3) * 256) AS "alarm3_25",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 177, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 178, 1))) - 1) / 3) * 256) AS "alarm3_26",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 179, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 180, 1))) - 1) / 3) * 256) AS "alarm3_27",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 181, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 182, 1))) - 1) / 3) * 256) AS "alarm3_28",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 183, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 184, 1))) - 1) / 3) * 256) AS "alarm3_29",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 185, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 186, 1))) - 1) / 3) * 256) AS "alarm3_30",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 187, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 188, 1))) - 1) / 3) * 256) AS "alarm3_31",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 189, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 190, 1))) - 1) / 3) * 256) AS "alarm3_32",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 191, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 192, 1))) - 1) / 3) * 256) AS "alarm3_33",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 193, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 194, 1))) - 1) / 3) * 256) AS "alarm3_34",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 195, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 196, 1))) - 1) / 3) * 256) AS "alarm3_35",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 197, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 198, 1))) - 1) / 3) * 256) AS "alarm3_36",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 199, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 200, 1))) - 1) / 3) * 256) AS "alarm3_37",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 201, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 202, 1))) - 1) / 3) * 256) AS "alarm3_38",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 203, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 204, 1))) - 1) / 3) * 256) AS "alarm3_39",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 205, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 206, 1))) - 1) / 3) * 256) AS "alarm3_40",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 207, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 208, 1))) - 1) / 3) * 256) AS "alarm3_41",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 209, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 210, 1))) - 1) / 3) * 256) AS "alarm3_42",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 211, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 212, 1))) - 1) / 3) * 256) AS "alarm3_43",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 213, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 214, 1))) - 1) / 3) * 256) AS "alarm3_44",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 215, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 216, 1))) - 1) / 3) * 256) AS "alarm3_45",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 217, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 218, 1))) - 1) / 3) * 256) AS "alarm3_46",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 219, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 220, 1))) - 1) / 3) * 256) AS "alarm3_47",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 221, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 222, 1))) - 1) / 3) * 256) AS "alarm3_48",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 223, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 224, 1))) - 1) / 3) * 256) AS "alarm4_0",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 225, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 226, 1))) - 1) / 3) * 256) AS "alarm4_1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 227, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 228, 1))) - 1) / 3) * 256) AS "alarm4_2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 229, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 230, 1))) - 1) / 3) * 256) AS "alarm4_3",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 231, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 232, 1))) - 1) / 3) * 256) AS "alarm4_4",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 233, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 234, 1))) - 1) / 3) * 256) AS "alarm4_5",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 235, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 236, 1))) - 1) / 3) * 256) AS "alarm4_6",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 237, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 238, 1))) - 1) / 3) * 256) AS "alarm4_7",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 239, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 240, 1))) - 1) / 3) * 256) AS "alarm4_8",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 241, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 242, 1))) - 1) / 3) * 256) AS "alarm4_9",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 243, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 244, 1))) - 1) / 3) * 256) AS "alarm4_10",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 245, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 246, 1))) - 1) / 3) * 256) AS "alarm4_11",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 247, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 248, 1))) - 1) / 3) * 256) AS "alarm4_12",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 249, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 250, 1))) - 1) / 3) * 256) AS "alarm4_13",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 251, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 252, 1))) - 1) / 3) * 256) AS "alarm4_14",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 253, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 254, 1))) - 1) / 3) * 256) AS "alarm4_15",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 255, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 256, 1))) - 1) / 3) * 256) AS "alarm4_16",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 257, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 258, 1))) - 1) / 3) * 256) AS "alarm4_17",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 259, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 260, 1))) - 1) / 3) * 256) AS "alarm4_18",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 261, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 262, 1))) - 1) / 3) * 256) AS "alarm4_19",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 263, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 264, 1))) - 1) / 3) * 256) AS "alarm4_20",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 265, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 266, 1))) - 1) / 3) * 256) AS "alarm4_21",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 267, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 268, 1))) - 1) / 3) * 256) AS "alarm4_22",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 269, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 270, 1))) - 1) / 3) * 256) AS "alarm4_23",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 271, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 272, 1))) - 1) / 3) * 256) AS "alarm4_24",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 273, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 274, 1))) - 1) / 3) * 256) AS "alarm5_0",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 275, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 276, 1))) - 1) / 3) * 256) AS "alarm5_1",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 277, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 278, 1))) - 1) / 3) * 256) AS "alarm5_2",
 (((instr((SELECT pairs FROM digits), hex(substr(record, 279, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 280, 1))) - 1) / 3) * 256) AS "alarm5_3",
 printf('%04d-%02d-%02d %02d:%02d:%02d', (((instr((SELECT pairs FROM digits), hex(substr(record, 281, 1))) - 1) / 3) + ((instr((SELECT pairs FROM digits), hex(substr(record, 282, 1))) - 1) / 3) * 256), ((instr((SELECT pairs FROM digits), hex(substr(record, 283, 1))) - 1) / 3), ((instr((SELECT pairs FROM digits), hex(substr(record, 284, 1))) - 1) / 3), ((instr((SELECT pairs FROM digits), hex(substr(record, 285, 1))) - 1) / 3), ((instr((SELECT pairs FROM digits), hex(substr(record, 286, 1))) - 1) / 3), ((instr((SELECT pairs FROM digits), hex(substr(record, 287, 1))) - 1) / 3)) AS "time_stamp"
FROM history WHERE data_id = 5077 AND length(record) = 287;
COMMIT;
