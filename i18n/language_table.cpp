/*
 * Turns rows of keyed texts into one table per language, and settles which menu name and fonts go
 * with a language code. In the rows a key carries its five texts side by side; the first call of
 * language_table() turns them round, so that a code leads to a table and a key in it to one text.
 * The order of language_codes() ties the columns of the rows to the codes, so the two have to
 * change together. A locale name enters through detect_language(), which answers with one of those
 * codes, and the other functions expect that form.
 */
#include "i18n/language_table.h"

#include <QSet>

#include <array>
#include <span>

using namespace Qt::StringLiterals;

namespace {

// One key with its text in each language. It is a plain aggregate, which is what lets the tables
// below be written as nested braces without a constructor. A row with more than five texts does
// not compile, but a row with fewer does: the texts left out at the end become empty strings, and
// the languages in those columns would show nothing for that key.
struct TextRow {
    // Points at a string literal, so it stays valid for the whole run and needs no owner. It is
    // turned into a QString only when a table or key set is built. The compiler does not connect
    // it with the places that look the text up, such as change_lang(), which spell the key again
    // as a string: renaming a key here means changing those spellings too.
    const char* key;
    // The comma between two texts matters more than it seems. Neighbouring literals are joined by
    // the language, which the long texts use to run over several source lines, so a comma
    // forgotten between two languages still compiles: the two texts become one, those after it
    // move up one column, and the last column is left empty. Where a text holds a placeholder, %1
    // or the {} of "speed_disp", its translations hold it too, though its place in the sentence
    // may differ; a new row has to keep to that.
    std::array<QString, 5> texts; // in the order of language_codes()
};

// clang-format off
const TextRow panel_rows[] = {
        {"m_file", {u"파일"_s, u"File"_s, u"文件"_s, u"ファイル"_s, u"Tệp"_s}},
        {"m_save", {u"저장"_s, u"Save"_s, u"保存"_s, u"保存"_s, u"Lưu"_s}},
        {"m_load", {u"불러오기"_s, u"Load"_s, u"加载"_s, u"読込"_s, u"Mở"_s}},
        {"m_lang", {u"언어"_s, u"Language"_s, u"语言"_s, u"言語"_s, u"Ngôn ngữ"_s}},
        {"m_help", {u"도움말"_s, u"Help"_s, u"帮助"_s, u"ヘルプ"_s, u"Trợ giúp"_s}},
        {"m_web", {u"홈페이지"_s, u"Website"_s, u"官网"_s, u"サイト"_s, u"Trang web"_s}},
        {"m_ver", {u"버전 정보"_s, u"Version"_s, u"版本"_s, u"バージョン"_s, u"Phiên bản"_s}},
        {"port_cfg", {u"시리얼 포트 설정"_s, u"Serial Port Setup"_s, u"串口设置"_s, u"シリアル設定"_s, u"Thiết lập"_s}},
        {"connect", {u"연결"_s, u"Connect"_s, u"连接"_s, u"接続"_s, u"Kết nối"_s}},
        {"disconnect", {u"연결 끊기"_s, u"Disconnect"_s, u"断开连接"_s, u"切断"_s, u"Ngắt"_s}},
        {"refresh", {u"새로고침"_s, u"Refresh"_s, u"刷新"_s, u"更新"_s, u"Tải lại"_s}},
        {"st_connected", {u"연결됨"_s, u"Connected"_s, u"已连接"_s, u"接続中"_s, u"Đã nối"_s}},
        {"st_waiting", {u"연결대기"_s, u"Waiting"_s, u"等待连接"_s, u"待機中"_s, u"Chờ"_s}},
        {"param_cfg", {u"이동 파라미터 설정"_s, u"Movement Parameters"_s, u"移动参数"_s, u"移動設定"_s, u"Thông số"_s}},
        {"power", {u"레버 값: 20 ~ 500"_s, u"Power"_s, u"杆值"_s, u"レバー値"_s, u"Cường độ"_s}},
        {"time", {u"이동 시간: 100 ~ 10000"_s, u"Time"_s, u"时间"_s, u"時間"_s, u"Thời gian"_s}},
        {"sys_ctrl", {u"시스템 제어"_s, u"System Control"_s, u"系统控制"_s, u"制御"_s, u"Hệ thống"_s}},
        {"mode2", {u"조종 모드 2"_s, u"Mode 2"_s, u"遥控模式 2"_s, u"操作モード 2"_s, u"Chế độ 2"_s}},
        {"start", {u"시동"_s, u"Start"_s, u"启动"_s, u"始動"_s, u"Bắt đầu"_s}},
        {"stop", {u"정지"_s, u"Stop"_s, u"停止"_s, u"停止"_s, u"Dừng"_s}},
        {"takeoff", {u"이륙"_s, u"Takeoff"_s, u"起飞"_s, u"離陸"_s, u"Cất cánh"_s}},
        {"land", {u"착륙"_s, u"Land"_s, u"降落"_s, u"着陸"_s, u"Hạ cánh"_s}},
        {"left_lever", {u"좌측 레버"_s, u"Left Lever"_s, u"左摇杆"_s, u"左レバー"_s, u"Cần trái"_s}},
        {"up", {u"상승"_s, u"Up"_s, u"上升"_s, u"上昇"_s, u"Lên"_s}},
        {"down", {u"하강"_s, u"Down"_s, u"下降"_s, u"下降"_s, u"Xuống"_s}},
        {"ccw", {u"좌회전"_s, u"CCW"_s, u"左旋转"_s, u"左旋回"_s, u"Xoay trái"_s}},
        {"cw", {u"우회전"_s, u"CW"_s, u"右旋转"_s, u"右旋回"_s, u"Xoay phải"_s}},
        {"right_lever", {u"우측 레버"_s, u"Right Lever"_s, u"右摇杆"_s, u"右レバー"_s, u"Cần phải"_s}},
        {"forward", {u"전진"_s, u"Forward"_s, u"前进"_s, u"前進"_s, u"Tiến"_s}},
        {"back", {u"후진"_s, u"Back"_s, u"后退"_s, u"後退"_s, u"Lùi"_s}},
        {"left", {u"좌측 이동"_s, u"Left"_s, u"向左移动"_s, u"左移動"_s, u"Trái"_s}},
        {"right", {u"우측 이동"_s, u"Right"_s, u"向右移动"_s, u"右移動"_s, u"Phải"_s}},
        {"func", {u"특수 기능"_s, u"Special Func"_s, u"特殊功能"_s, u"特殊機能"_s, u"Chức năng"_s}},
        {"bind", {u"드론 바인딩"_s, u"Binding"_s, u"绑定"_s, u"バインド"_s, u"Drone"_s}},
        {"emergency", {u"비상정지"_s, u"EMERGENCY"_s, u"紧急停止"_s, u"非常停止"_s, u"KHẨN CẤP"_s}},
        {"battery", {u"배터리 확인"_s, u"Battery"_s, u"电池"_s, u"電池"_s, u"Pin"_s}},
        {"led", {u"LED변경"_s, u"LED"_s, u"LED"_s, u"LED"_s, u"LED"_s}},
        {"gyro", {u"자이로 리셋"_s, u"Gyro Reset"_s, u"复位"_s, u"ジャイロ"_s, u"Reset"_s}},
        {"headless", {u"헤드리스"_s, u"Headless"_s, u"无头模式"_s, u"ヘッドレス"_s, u"Headless"_s}},
        {"speed", {u"속도"_s, u"Speed"_s, u"速度"_s, u"速度"_s, u"Tốc độ"_s}},
        {"hover", {u"호버링"_s, u"Hovering"_s, u"悬停"_s, u"ホバリング"_s, u"Chờ"_s}},
        {"status_title", {u"명령어 로그"_s, u"Log"_s, u"日志"_s, u"ログ"_s, u"Nhật ký"_s}},
        {"send", {u"전송"_s, u"TX"_s, u"发送"_s, u"送信"_s, u"Gửi"_s}},
        {"recv", {u"수신"_s, u"RX"_s, u"接收"_s, u"受信"_s, u"Nhận"_s}},
        {"mode_inst", {u"조종기 모드"_s, u"RC Mode"_s, u"遥控模式"_s, u"操作"_s, u"Lái"_s}},
        {"mode_que", {u"코딩 모드"_s, u"Coding Mode"_s, u"编程模式"_s, u"コーディング"_s, u"Code"_s}},
        {"que_title", {u"실행 모드"_s, u"Execution Mode"_s, u"运行模式"_s, u"実行"_s, u"Thực thi"_s}},
        {"run_que", {u"▶ 코딩 실행 ◀"_s, u"▶ RUN ◀"_s, u"▶ 运行 ◀"_s, u"▶ 実行 ◀"_s, u"▶ CHẠY ◀"_s}},
        {"stop_que", {u"■ 코딩 중단 ■"_s, u"■ STOP ■"_s, u"■ 停止 ■"_s, u"■ 停止 ■"_s, u"■ DỪNG ■"_s}},
        {"clear_que", {u"목록 지우기"_s, u"Clear List"_s, u"清除"_s, u"クリア"_s, u"Xóa"_s}},
        {"tm_wait_rx", {u"수신 대기"_s, u"WAIT RX"_s, u"等待"_s, u"受信待機"_s, u"Chờ"_s}},
        {"tm_stable", {u"안정화 중"_s, u"STABLE"_s, u"稳定中"_s, u"安定化"_s, u"Ổn định"_s}},
        {"tm_ready", {u"코딩 모드"_s, u"CODING MODE"_s, u"编程"_s, u"コーディング"_s, u"CODE"_s}},
        {"tm_done", {u"완료"_s, u"DONE"_s, u"完成"_s, u"完了"_s, u"XONG"_s}},
        {"mode_label_inst", {u"조종기 모드"_s, u"RC MODE"_s, u"遥控模式"_s, u"操作モード"_s, u"LÁI"_s}},
        {"speed_disp", {u"속도 {}단"_s, u"SPEED {}"_s, u"速度 {}档"_s, u"速度 {}段階"_s, u"Tốc độ {}"_s}},
        {"wait", {u"준비 완료"_s, u"Ready"_s, u"准备"_s, u"準備完了"_s, u"Sẵn sàng"_s}},
        {"tm_stop", {u"중단됨"_s, u"STOPPED"_s, u"停止"_s, u"停止"_s, u"DỪNG"_s}},
};

// The texts beyond the panels': the lost controller's line, the late answer's line, the list editor (Edit
// menu, context menu, undo steps, the line editor, the unsaved-changes question), the log file, the recent
// files, the flight keys and the flight preview. A %1 stands for a list line ("3. Land"), a number of lines,
// a file name or the late answer.
const TextRow editor_rows[] = {
        {"conn_lost", {u"조종기가 뽑혔거나 꺼졌습니다. 다시 꽂은 뒤 연결 버튼을 누르십시오."_s,
                       u"The controller was unplugged or switched off. Plug it in again, then press Connect."_s,
                       u"遥控器已被拔出或已关闭。请重新插好，然后点击“连接”。"_s,
                       u"コントローラーが抜かれたか、電源が切れました。もう一度差し込んでから「接続」を押してください。"_s,
                       u"Bộ điều khiển đã bị rút ra hoặc đã tắt. Hãy cắm lại rồi bấm Kết nối."_s}},
        {"late_answer", {u"늦게 온 응답 무시: %1"_s, u"late answer ignored: %1"_s, u"已忽略迟到的应答：%1"_s,
                         u"遅れて届いた応答を無視: %1"_s, u"Đã bỏ qua phản hồi đến muộn: %1"_s}},
        {"est_s", {u"≈ %1초"_s, u"≈ %1 s"_s, u"≈ %1秒"_s, u"≈ %1秒"_s, u"≈ %1 giây"_s}},
        {"est_min_s", {u"≈ %1분 %2초"_s, u"≈ %1 min %2 s"_s, u"≈ %1分%2秒"_s, u"≈ %1分%2秒"_s, u"≈ %1 phút %2 giây"_s}},
        {"m_edit", {u"편집"_s, u"Edit"_s, u"编辑"_s, u"編集"_s, u"Sửa"_s}},
        {"m_undo", {u"실행 취소"_s, u"Undo"_s, u"撤销"_s, u"元に戻す"_s, u"Hoàn tác"_s}},
        {"m_redo", {u"다시 실행"_s, u"Redo"_s, u"重做"_s, u"やり直し"_s, u"Làm lại"_s}},
        {"m_undo_step", {u"실행 취소: %1"_s, u"Undo %1"_s, u"撤销：%1"_s, u"元に戻す: %1"_s, u"Hoàn tác: %1"_s}},
        {"m_redo_step", {u"다시 실행: %1"_s, u"Redo %1"_s, u"重做：%1"_s, u"やり直し: %1"_s, u"Làm lại: %1"_s}},
        {"m_move_up", {u"위로 이동"_s, u"Move Up"_s, u"上移"_s, u"上へ移動"_s, u"Chuyển lên"_s}},
        {"m_move_down", {u"아래로 이동"_s, u"Move Down"_s, u"下移"_s, u"下へ移動"_s, u"Chuyển xuống"_s}},
        {"m_edit_line", {u"값 편집…"_s, u"Edit Values…"_s, u"编辑数值…"_s, u"値を編集…"_s, u"Sửa giá trị…"_s}},
        {"m_duplicate", {u"복제"_s, u"Duplicate"_s, u"复制"_s, u"複製"_s, u"Nhân bản"_s}},
        {"m_delete", {u"삭제"_s, u"Delete"_s, u"删除"_s, u"削除"_s, u"Xóa"_s}},
        {"ed_add", {u"%1 추가"_s, u"Add %1"_s, u"添加 %1"_s, u"%1 を追加"_s, u"Thêm %1"_s}},
        {"ed_delete", {u"%1 삭제"_s, u"Delete %1"_s, u"删除 %1"_s, u"%1 を削除"_s, u"Xóa %1"_s}},
        {"ed_delete_many", {u"%1줄 삭제"_s, u"Delete %1 lines"_s, u"删除 %1 行"_s, u"%1 行を削除"_s, u"Xóa %1 dòng"_s}},
        {"ed_clear", {u"목록 지우기"_s, u"Clear List"_s, u"清除列表"_s, u"リストをクリア"_s, u"Xóa danh sách"_s}},
        {"ed_move", {u"%1 이동"_s, u"Move %1"_s, u"移动 %1"_s, u"%1 を移動"_s, u"Di chuyển %1"_s}},
        {"ed_move_many", {u"%1줄 이동"_s, u"Move %1 lines"_s, u"移动 %1 行"_s, u"%1 行を移動"_s, u"Di chuyển %1 dòng"_s}},
        {"ed_edit", {u"%1 편집"_s, u"Edit %1"_s, u"编辑 %1"_s, u"%1 を編集"_s, u"Sửa %1"_s}},
        {"ed_duplicate", {u"%1 복제"_s, u"Duplicate %1"_s, u"复制 %1"_s, u"%1 を複製"_s, u"Nhân bản %1"_s}},
        {"ed_duplicate_many", {u"%1줄 복제"_s, u"Duplicate %1 lines"_s, u"复制 %1 行"_s, u"%1 行を複製"_s, u"Nhân bản %1 dòng"_s}},
        {"ed_load", {u"%1 불러오기"_s, u"Load %1"_s, u"加载 %1"_s, u"%1 を読込"_s, u"Mở %1"_s}},
        {"ed_title", {u"줄 편집"_s, u"Edit Line"_s, u"编辑指令"_s, u"行の編集"_s, u"Sửa dòng"_s}},
        {"ed_ok", {u"확인"_s, u"OK"_s, u"确定"_s, u"OK"_s, u"OK"_s}},
        {"ed_cancel", {u"취소"_s, u"Cancel"_s, u"取消"_s, u"キャンセル"_s, u"Hủy"_s}},
        {"ed_unsaved", {u"저장하지 않은 변경 사항이 있습니다. 저장하시겠습니까?"_s,
                        u"The command list has changes that are not saved. Save them?"_s,
                        u"指令列表有未保存的更改。要保存吗？"_s,
                        u"コマンドリストに保存されていない変更があります。保存しますか？"_s,
                        u"Danh sách lệnh có thay đổi chưa được lưu. Bạn có muốn lưu không?"_s}},
        {"ed_discard", {u"저장 안 함"_s, u"Don't Save"_s, u"不保存"_s, u"保存しない"_s, u"Không lưu"_s}},
        // Closing the window while a command or a run is under way.
        {"cl_flying", {u"드론이 아직 명령을 수행하고 있습니다. 드론을 정지하고 창을 닫을까요?"_s,
                       u"The drone is still carrying out a command. Stop the drone and close the window?"_s,
                       u"无人机仍在执行指令。要停止无人机并关闭窗口吗？"_s,
                       u"ドローンはまだコマンドを実行中です。ドローンを停止してウィンドウを閉じますか？"_s,
                       u"Drone vẫn đang thực hiện lệnh. Bạn có muốn dừng drone và đóng cửa sổ không?"_s}},
        {"cl_stop_close", {u"정지 후 닫기"_s, u"Stop and Close"_s, u"停止并关闭"_s, u"停止して閉じる"_s,
                           u"Dừng và đóng"_s}},
        // The recovery copy of an unsaved list, offered at the next start (%1 is its time or its file).
        {"rc_offer", {u"프로그램이 끝날 때 저장하지 않은 명령 목록(%1)이 보관되었습니다. 복구할까요?"_s,
                      u"An unsaved command list (%1) was kept when the program ended. Restore it?"_s,
                      u"程序结束时保留了一个未保存的指令列表（%1）。要恢复吗？"_s,
                      u"プログラムの終了時に、保存されていないコマンドリスト（%1）が保管されました。復元しますか？"_s,
                      u"Một danh sách lệnh chưa lưu (%1) đã được giữ lại khi chương trình kết thúc. Bạn có muốn "
                      u"khôi phục không?"_s}},
        {"rc_from_file", {u"파일: %1"_s, u"File: %1"_s, u"文件：%1"_s, u"ファイル: %1"_s, u"Tệp: %1"_s}},
        {"rc_restore", {u"복구"_s, u"Restore"_s, u"恢复"_s, u"復元"_s, u"Khôi phục"_s}},
        {"rc_discard", {u"버리기"_s, u"Discard"_s, u"丢弃"_s, u"破棄"_s, u"Bỏ đi"_s}},
        {"rc_later", {u"나중에"_s, u"Later"_s, u"稍后"_s, u"後で"_s, u"Để sau"_s}},
        // Disconnecting or closing the window while the drone may be in the air, and a landing asked for then that
        // was not confirmed.
        {"cl_airborne_disconnect", {u"드론이 아직 공중에 있을 수 있습니다. 연결을 끊기 전에 착륙할까요?"_s,
                                    u"The drone may still be in the air. Land it before disconnecting?"_s,
                                    u"无人机可能仍在空中。断开连接前先降落吗？"_s,
                                    u"ドローンはまだ空中にいる可能性があります。切断する前に着陸させますか？"_s,
                                    u"Drone có thể vẫn đang bay. Hạ cánh trước khi ngắt kết nối?"_s}},
        {"cl_airborne_close", {u"드론이 아직 공중에 있을 수 있습니다. 창을 닫기 전에 착륙할까요?"_s,
                               u"The drone may still be in the air. Land it before closing the window?"_s,
                               u"无人机可能仍在空中。关闭窗口前先降落吗？"_s,
                               u"ドローンはまだ空中にいる可能性があります。ウィンドウを閉じる前に着陸させますか？"_s,
                               u"Drone có thể vẫn đang bay. Hạ cánh trước khi đóng cửa sổ?"_s}},
        {"cl_land_first", {u"먼저 착륙"_s, u"Land First"_s, u"先降落"_s, u"先に着陸"_s, u"Hạ cánh trước"_s}},
        {"cl_emergency_stop", {u"비상정지"_s, u"Emergency Stop"_s, u"紧急停止"_s, u"非常停止"_s, u"Dừng khẩn cấp"_s}},
        {"cl_land_unconfirmed",
         {u"착륙이 확인되지 않았습니다. 드론이 아직 공중에 있을 수 있어 연결을 유지합니다."_s,
          u"The landing was not confirmed: the drone may still be in the air, so the connection stays open."_s,
          u"未确认降落：无人机可能仍在空中，因此保持连接。"_s,
          u"着陸が確認されませんでした。ドローンはまだ空中にいる可能性があるため、接続を維持します。"_s,
          u"Chưa xác nhận hạ cánh: drone có thể vẫn đang bay, nên kết nối được giữ nguyên."_s}},
        // The log file, the recent files, the flight keys (%1 is a key or a file name).
        {"m_save_log", {u"로그 저장"_s, u"Save Log"_s, u"保存日志"_s, u"ログを保存"_s, u"Lưu nhật ký"_s}},
        {"log_saved", {u"로그 저장 완료: %1"_s, u"Log saved: %1"_s, u"日志已保存：%1"_s, u"ログを保存しました: %1"_s,
                       u"Đã lưu nhật ký: %1"_s}},
        {"m_recent", {u"최근 파일"_s, u"Open Recent"_s, u"最近使用的文件"_s, u"最近使ったファイル"_s, u"Tệp gần đây"_s}},
        {"m_recent_none", {u"최근 파일 없음"_s, u"No recent files"_s, u"没有最近使用的文件"_s,
                           u"最近使ったファイルはありません"_s, u"Chưa có tệp gần đây"_s}},
        {"m_recent_clear", {u"최근 목록 지우기"_s, u"Clear Recent"_s, u"清除最近记录"_s, u"履歴を消去"_s,
                            u"Xóa danh sách gần đây"_s}},
        {"m_keys", {u"키보드 조작"_s, u"Keyboard Keys"_s, u"键盘操作"_s, u"キーボード操作"_s, u"Phím điều khiển"_s}},
        {"key_tip", {u"단축키: %1"_s, u"Key: %1"_s, u"快捷键：%1"_s, u"キー: %1"_s, u"Phím: %1"_s}},
        {"keys_intro", {u"조종기 모드에서 연결되어 있고 입력란에 커서가 없을 때 다음 키로 조종합니다:"_s,
                        u"In RC mode, while connected and no text field has the focus, these keys fly the drone:"_s,
                        u"在遥控模式下，已连接且输入框没有焦点时，可用以下按键操控无人机："_s,
                        u"操作モードで接続中、入力欄にカーソルがないときは、次のキーで操縦できます:"_s,
                        u"Ở chế độ Lái, khi đã kết nối và không có ô nhập nào đang được chọn, các phím sau điều khiển drone:"_s}},
        {"keys_stop", {u"스페이스바: 비상정지 (연결되어 있으면 언제든지)"_s,
                       u"Space: emergency stop, at any time while connected"_s,
                       u"空格键：紧急停止（连接后随时可用）"_s,
                       u"スペースキー: 非常停止（接続中はいつでも）"_s,
                       u"Phím cách: dừng khẩn cấp, bất cứ lúc nào khi đã kết nối"_s}},
        // The buttons without a key of their own, named in the keys' help.
        {"keys_none", {u"%1 버튼은 단축키가 없습니다: Tab으로 찾아가 Enter로 누릅니다."_s,
                       u"%1 have no key: Tab reaches them and Enter presses them."_s,
                       u"%1 没有快捷键：用 Tab 键移到按钮上，再按 Enter 键。"_s,
                       u"%1 にはキーがありません: Tab で移動し Enter で押します。"_s,
                       u"%1 không có phím tắt: dùng Tab để đến nút và Enter để nhấn."_s}},
        {"pv_top", {u"위에서 본 경로"_s, u"From above"_s, u"俯视"_s, u"上から見た経路"_s, u"Nhìn từ trên"_s}},
        {"pv_side", {u"옆에서 본 경로"_s, u"From the side"_s, u"侧视"_s, u"横から見た経路"_s, u"Nhìn từ bên"_s}},
        {"pv_empty", {u"비행 경로 없음"_s, u"No flight path yet"_s, u"暂无飞行路线"_s, u"飛行経路はまだありません"_s,
                      u"Chưa có đường bay"_s}},
        {"pv_drone", {u"연습 드론"_s, u"Practice drone"_s, u"练习无人机"_s, u"練習用ドローン"_s, u"Drone tập luyện"_s}},
        {"pv_estimate", {u"드론: 계획으로 추정한 위치, 측정값 아님"_s, u"Drone: estimated from the plan, not measured"_s,
                         u"无人机：按计划推算的位置，非实测"_s, u"ドローン: 計画からの推定位置（測定値ではありません）"_s,
                         u"Drone: vị trí ước tính theo kế hoạch, không phải đo thực tế"_s}},
};

// The port entry's list, the practice controller (its line in the list, the log line on connecting, the state
// line of its drone: %1 what it is doing, %2 height, %3 and %4 position, %5 heading, %6 battery; what it is doing
// is one of the four texts after it) and the advice after a refused port (%1 the port).
const TextRow port_rows[] = {
        {"pr_port", {u"연습용 조종기 (드론 없음)"_s, u"Practice controller (no drone)"_s, u"练习用遥控器（无需无人机）"_s,
                     u"練習用コントローラー（ドローンなし）"_s, u"Bộ điều khiển tập luyện (không cần drone)"_s}},
        {"pr_connected", {u"연습용 조종기에 연결되었습니다. 실제 드론은 날지 않고 가상 드론이 응답합니다."_s,
                          u"Connected to the practice controller: no real drone flies, a virtual drone answers."_s,
                          u"已连接练习用遥控器：不会有真实的无人机起飞，由虚拟无人机应答。"_s,
                          u"練習用コントローラーに接続しました。実際のドローンは飛ばず、仮想ドローンが応答します。"_s,
                          u"Đã kết nối bộ điều khiển tập luyện: không có drone thật nào bay, drone ảo sẽ trả lời."_s}},
        {"pr_state", {u"연습 드론: %1 · 고도 %2 cm · 위치 %3, %4 cm · 방향 %5° · 배터리 %6%"_s,
                      u"Practice drone: %1 · height %2 cm · position %3, %4 cm · heading %5° · battery %6%"_s,
                      u"练习无人机：%1 · 高度 %2 cm · 位置 %3, %4 cm · 航向 %5° · 电量 %6%"_s,
                      u"練習ドローン: %1 · 高度 %2 cm · 位置 %3, %4 cm · 方位 %5° · バッテリー %6%"_s,
                      u"Drone tập luyện: %1 · độ cao %2 cm · vị trí %3, %4 cm · hướng %5° · pin %6%"_s}},
        {"pr_motors_off", {u"모터 꺼짐, 지상에 있음"_s, u"motors off, on the ground"_s, u"电机已关闭，停在地面"_s,
                           u"モーター停止、地上"_s, u"động cơ tắt, trên mặt đất"_s}},
        {"pr_motors_on", {u"모터 켜짐, 지상에 있음"_s, u"motors on, on the ground"_s, u"电机运转中，停在地面"_s,
                          u"モーター回転中、地上"_s, u"động cơ đang chạy, trên mặt đất"_s}},
        {"pr_hovering", {u"호버링 중"_s, u"hovering"_s, u"悬停中"_s, u"ホバリング中"_s, u"đang bay tại chỗ"_s}},
        {"pr_moving", {u"이동 중"_s, u"moving"_s, u"移动中"_s, u"移動中"_s, u"đang di chuyển"_s}},
        // The practice drone's battery: the warning after its state line, then the log's line, at 20 %, at 10 %
        // and at 0 %, where the drone lands by itself.
        {"pr_bat_low", {u"배터리 부족: 곧 착륙하십시오"_s, u"battery low: land soon"_s, u"电量低：请尽快降落"_s,
                        u"バッテリー残量低下: まもなく着陸してください"_s, u"pin yếu: hãy sớm hạ cánh"_s}},
        {"pr_bat_very_low", {u"배터리 매우 부족: 지금 착륙하십시오"_s, u"battery very low: land now"_s,
                             u"电量极低：请立即降落"_s, u"バッテリー残量わずか: 今すぐ着陸してください"_s,
                             u"pin rất yếu: hãy hạ cánh ngay"_s}},
        {"pr_bat_empty", {u"배터리 없음: 스스로 착륙했습니다"_s, u"battery empty: it landed by itself"_s,
                          u"电量耗尽：已自动降落"_s, u"バッテリー切れ: 自動で着陸しました"_s,
                          u"hết pin: drone đã tự hạ cánh"_s}},
        {"pr_log_bat_low", {u"연습 드론의 배터리가 20%입니다. 곧 착륙하십시오."_s,
                            u"The practice drone's battery is at 20%: land soon."_s,
                            u"练习无人机电量剩余 20%：请尽快降落。"_s,
                            u"練習ドローンのバッテリーが 20% になりました。まもなく着陸してください。"_s,
                            u"Pin của drone tập luyện còn 20%: hãy sớm hạ cánh."_s}},
        {"pr_log_bat_very_low", {u"연습 드론의 배터리가 10%입니다. 지금 착륙하십시오. 0%가 되면 스스로 착륙합니다."_s,
                                 u"The practice drone's battery is at 10%: land now. At 0% it lands by itself."_s,
                                 u"练习无人机电量剩余 10%：请立即降落。电量为 0% 时它会自动降落。"_s,
                                 u"練習ドローンのバッテリーが 10% になりました。今すぐ着陸してください。"
                                 u"0% になると自動で着陸します。"_s,
                                 u"Pin của drone tập luyện còn 10%: hãy hạ cánh ngay. Khi còn 0%, drone sẽ tự hạ cánh."_s}},
        {"pr_log_bat_empty",
         {u"연습 드론의 배터리가 다 떨어져 스스로 착륙했고 모터가 멈췄습니다. 다시 시동하거나 이륙할 수 없습니다. "
          u"연결을 끊었다가 다시 연결하면 배터리가 가득 찹니다."_s,
          u"The practice drone's battery is empty: it landed by itself and its motors stopped. It will not start or "
          u"take off again; disconnect and connect again for a full battery."_s,
          u"练习无人机电量耗尽：已自动降落，电机已停止。它无法再启动或起飞；断开后重新连接即可充满电量。"_s,
          u"練習ドローンのバッテリーが切れました。自動で着陸し、モーターが止まりました。もう始動も離陸もできません。"
          u"切断してから再接続すると満充電になります。"_s,
          u"Drone tập luyện đã hết pin: drone đã tự hạ cánh và động cơ đã dừng. Drone không thể khởi động hay cất "
          u"cánh lại; hãy ngắt kết nối rồi kết nối lại để có pin đầy."_s}},
        {"port_permission",
         {u"%1 포트를 열 권한이 없습니다. 사용자를 시리얼 장치 그룹(Debian/Ubuntu에서는 dialout)에 추가한 뒤"
          u"(예: sudo usermod -aG dialout $USER) 로그아웃했다가 다시 로그인하십시오."_s,
          u"No permission to open %1. Add your user to the group of serial devices (dialout on Debian/Ubuntu), "
          u"e.g. sudo usermod -aG dialout $USER, then log out and back in."_s,
          u"没有打开 %1 的权限。请将当前用户加入串口设备组（Debian/Ubuntu 上为 dialout），"
          u"例如 sudo usermod -aG dialout $USER，然后注销并重新登录。"_s,
          u"%1 を開く権限がありません。ユーザーをシリアルデバイスのグループ（Debian/Ubuntu では dialout）に追加し"
          u"（例: sudo usermod -aG dialout $USER）、ログアウトしてから再度ログインしてください。"_s,
          u"Không có quyền mở %1. Hãy thêm người dùng vào nhóm thiết bị nối tiếp (dialout trên Debian/Ubuntu), "
          u"ví dụ sudo usermod -aG dialout $USER, rồi đăng xuất và đăng nhập lại."_s}},
};

// A port that cannot be had (%1 the port; in port_in_use_by %2 the program that holds it and %3 its process id)
// and, for keldro-fly, the line of a controller that went away under a flight.
const TextRow port_refusal_rows[] = {
        {"port_in_use",
         {u"%1 포트를 다른 프로그램이 사용하고 있습니다. 그 프로그램에서 연결을 끊거나 그 프로그램을 닫은 뒤 다시 "
          u"시도하십시오."_s,
          u"%1 is in use by another program. Disconnect or close that program, then try again."_s,
          u"%1 正被另一个程序使用。请在该程序中断开连接或关闭该程序，然后重试。"_s,
          u"%1 は別のプログラムが使用中です。そのプログラムで接続を切るかプログラムを閉じてから、もう一度お試しください。"_s,
          u"%1 đang được một chương trình khác sử dụng. Hãy ngắt kết nối hoặc đóng chương trình đó rồi thử lại."_s}},
        {"port_in_use_by",
         {u"%1 포트를 다른 프로그램(%2, 프로세스 %3)이 사용하고 있습니다. 그 프로그램에서 연결을 끊거나 그 "
          u"프로그램을 닫은 뒤 다시 시도하십시오."_s,
          u"%1 is in use by another program: %2 (process %3). Disconnect or close that program, then try again."_s,
          u"%1 正被另一个程序使用：%2（进程 %3）。请在该程序中断开连接或关闭该程序，然后重试。"_s,
          u"%1 は別のプログラムが使用中です: %2（プロセス %3）。そのプログラムで接続を切るかプログラムを閉じてから、"
          u"もう一度お試しください。"_s,
          u"%1 đang được một chương trình khác sử dụng: %2 (tiến trình %3). Hãy ngắt kết nối hoặc đóng chương trình "
          u"đó rồi thử lại."_s}},
        {"port_not_serial",
         {u"%1은(는) 시리얼 포트가 아닙니다. 조종기의 포트(예: /dev/ttyUSB0, COM3)를 고르거나, 연습용 조종기를 쓰려면 "
          u"simulator를 입력하십시오."_s,
          u"%1 is not a serial port. Choose the controller's port (such as /dev/ttyUSB0 or COM3), or type simulator "
          u"for the practice controller."_s,
          u"%1 不是串口。请选择遥控器的端口（例如 /dev/ttyUSB0 或 COM3），或输入 simulator 使用练习遥控器。"_s,
          u"%1 はシリアルポートではありません。コントローラーのポート（/dev/ttyUSB0 や COM3 など）を選ぶか、"
          u"練習用コントローラーを使うには simulator と入力してください。"_s,
          u"%1 không phải là cổng nối tiếp. Hãy chọn cổng của bộ điều khiển (ví dụ /dev/ttyUSB0 hoặc COM3), hoặc "
          u"nhập simulator để dùng bộ điều khiển tập luyện."_s}},
        {"dev_gone",
         {u"조종기가 뽑혔거나 꺼졌습니다. 다시 꽂은 뒤 목록을 처음부터 다시 실행하십시오."_s,
          u"The controller was unplugged or switched off. Plug it in again, then fly the list anew."_s,
          u"遥控器已被拔出或已关闭。请重新插好，然后重新运行该列表。"_s,
          u"コントローラーが抜かれたか、電源が切れました。もう一度差し込んでから、リストを最初から実行し直してください。"_s,
          u"Bộ điều khiển đã bị rút ra hoặc đã tắt. Hãy cắm lại rồi chạy lại danh sách từ đầu."_s}},
};

// The log lines of the link (%1 the port, or the command that got no answer; the system's words follow them in
// brackets) and the box shown when no web browser opens the maker's page (%1 its address).
const TextRow link_rows[] = {
        {"conn_failed", {u"%1 포트에 연결하지 못했습니다."_s, u"Could not connect to %1."_s, u"无法连接到 %1。"_s,
                         u"%1 に接続できませんでした。"_s, u"Không kết nối được với %1."_s}},
        {"conn_closed", {u"%1 포트와의 연결을 끊었습니다."_s, u"Disconnected from %1."_s, u"已断开与 %1 的连接。"_s,
                         u"%1 との接続を切りました。"_s, u"Đã ngắt kết nối với %1."_s}},
        {"no_answer", {u"조종기가 \"%1\" 명령에 제시간에 응답하지 않았습니다."_s,
                       u"The controller did not answer \"%1\" in time."_s,
                       u"遥控器没有及时回应“%1”。"_s,
                       u"コントローラーが「%1」に時間内に応答しませんでした。"_s,
                       u"Bộ điều khiển không trả lời lệnh \"%1\" kịp thời."_s}},
        {"web_no_browser", {u"웹 브라우저를 열 수 없습니다. 다음 주소를 브라우저에 입력하십시오:\n%1"_s,
                            u"No web browser could be opened. Type this address into a browser:\n%1"_s,
                            u"无法打开网页浏览器。请在浏览器中输入以下地址：\n%1"_s,
                            u"Web ブラウザーを開けませんでした。次のアドレスをブラウザーに入力してください:\n%1"_s,
                            u"Không mở được trình duyệt web. Hãy nhập địa chỉ này vào trình duyệt:\n%1"_s}},
        // The connection box's second line, under its fixed Korean one: the same message in the language in use
        // and what to do. The Korean line only adds what to do.
        {"conn_check",
         {u"조종기가 꽂혀 있고 켜져 있는지, 드론이 켜져 있는지 확인하십시오. 조종기의 응답은 로그에 있습니다."_s,
          u"Check the controller's connection: is the controller plugged in and switched on, and is the drone on? "
          u"The log shows what the controller answered."_s,
          u"请检查遥控器的连接：遥控器是否已插好并开启，无人机是否已开启？日志中显示遥控器的应答。"_s,
          u"コントローラーの接続を確認してください。コントローラーが接続されて電源が入っているか、ドローンの電源が"
          u"入っているかを確かめてください。コントローラーの応答はログに表示されます。"_s,
          u"Hãy kiểm tra kết nối của bộ điều khiển: bộ điều khiển đã được cắm và bật chưa, drone đã bật chưa? "
          u"Nhật ký cho biết bộ điều khiển đã trả lời gì."_s}},
};

// keldro-fly's line for the emergency stop a signal sent (%1 what sent it: "Ctrl-C, SIGINT", "SIGTERM"); the
// window logs "EMERGENCY (Space)" instead.
const TextRow fly_rows[] = {
        {"fly_emergency", {u"비상정지: 비상정지 명령을 보냈습니다 (%1)"_s,
                           u"EMERGENCY: the emergency stop was sent (%1)"_s,
                           u"紧急停止：已发送紧急停止指令（%1）"_s,
                           u"非常停止: 非常停止を送信しました（%1）"_s,
                           u"KHẨN CẤP: đã gửi lệnh dừng khẩn cấp (%1)"_s}},
};

// A command held while the line is out of step (the big timer's short word and keldro-fly's line), and the
// drone that may still be in the air after a run ended unfinished or the link was lost.
const TextRow airborne_rows[] = {
        {"tm_wait_ctrl", {u"조종기 대기"_s, u"WAIT CTRL"_s, u"等待遥控器"_s, u"遅れ応答待ち"_s, u"Chờ trả lời"_s}},
        {"wait_ctrl", {u"조종기를 기다리는 중: 앞 명령의 응답이 늦습니다"_s,
                       u"waiting for the controller: the last command's answer is late"_s,
                       u"正在等待遥控器：上一条指令的应答迟到了"_s,
                       u"コントローラーを待っています: 前の命令の応答が遅れています"_s,
                       u"Đang chờ bộ điều khiển: phản hồi của lệnh trước đến muộn"_s}},
        {"airborne_run", {u"드론이 아직 공중에 있을 수 있습니다. 착륙 버튼을 눌러 내리거나, 스페이스바로 비상정지하십시오."_s,
                          u"The drone may still be in the air. Press Land to bring it down, or Space for the "
                          u"emergency stop."_s,
                          u"无人机可能仍在空中。请按“降落”使其降落，或按空格键紧急停止。"_s,
                          u"ドローンはまだ飛んでいるかもしれません。「着陸」を押して降ろすか、スペースキーで非常停止してください。"_s,
                          u"Drone có thể vẫn đang bay. Bấm Hạ cánh để đưa nó xuống, hoặc phím Space để dừng khẩn cấp."_s}},
        {"airborne_lost", {u"드론이 아직 공중에 있을 수 있습니다. 다시 연결한 뒤 착륙 버튼을 누르거나, 스페이스바로 비상정지하십시오."_s,
                           u"The drone may still be in the air. Connect again, then press Land, or Space for the "
                           u"emergency stop."_s,
                           u"无人机可能仍在空中。请重新连接，然后按“降落”，或按空格键紧急停止。"_s,
                           u"ドローンはまだ飛んでいるかもしれません。もう一度接続してから「着陸」を押すか、スペースキーで非常停止してください。"_s,
                           u"Drone có thể vẫn đang bay. Hãy kết nối lại rồi bấm Hạ cánh, hoặc phím Space để dừng khẩn cấp."_s}},
};

// The rehearsal (its button and speed, its log lines: %1 the speed, or the failing line and %2 the drone's
// answer) and the class view (the View menu, the window's title and the line that tells how it closes).
const TextRow rehearsal_rows[] = {
        {"rh_button", {u"연습 비행"_s, u"Rehearse"_s, u"预演"_s, u"リハーサル"_s, u"Bay thử"_s}},
        {"rh_stop", {u"■ 연습 중단"_s, u"■ Stop Rehearsal"_s, u"■ 停止预演"_s, u"■ リハーサル中止"_s, u"■ Dừng bay thử"_s}},
        {"rh_speed_tip", {u"연습 비행 속도"_s, u"Rehearsal speed"_s, u"预演速度"_s, u"リハーサルの速さ"_s,
                          u"Tốc độ bay thử"_s}},
        {"rh_started", {u"연습 비행 시작 (%1배속): 실제 드론에는 아무것도 보내지 않습니다."_s,
                        u"Rehearsal at %1x: nothing is sent to the real drone."_s,
                        u"开始预演（%1倍速）：不会向真实的无人机发送任何指令。"_s,
                        u"リハーサル開始（%1倍速）: 実際のドローンには何も送りません。"_s,
                        u"Bay thử ở tốc độ %1x: không gửi gì tới drone thật."_s}},
        {"rh_refused", {u"연습 비행이 %1에서 멈췄습니다. 드론의 응답: %2"_s,
                        u"The rehearsal stopped at %1. The drone answered: %2"_s,
                        u"预演在 %1 处停止。无人机的应答：%2"_s,
                        u"リハーサルは %1 で止まりました。ドローンの応答: %2"_s,
                        u"Bay thử dừng ở %1. Drone trả lời: %2"_s}},
        {"rh_done", {u"연습 비행 완료: 모든 줄을 통과했습니다."_s, u"Rehearsal done: every line was flown."_s,
                     u"预演完成：所有指令都已通过。"_s, u"リハーサル完了: すべての行を飛びました。"_s,
                     u"Bay thử xong: mọi dòng đều đã bay."_s}},
        {"rh_stopped", {u"연습 비행을 중단했습니다."_s, u"Rehearsal stopped."_s, u"预演已停止。"_s,
                        u"リハーサルを中止しました。"_s, u"Đã dừng bay thử."_s}},
        {"m_view", {u"보기"_s, u"View"_s, u"视图"_s, u"表示"_s, u"Xem"_s}},
        {"m_class_view", {u"수업 화면"_s, u"Class View"_s, u"课堂视图"_s, u"授業ビュー"_s, u"Màn hình lớp học"_s}},
        {"cv_hint", {u"Esc 또는 F11: 닫기 · 스페이스바: 비상정지"_s, u"Esc or F11: close · Space: emergency stop"_s,
                     u"Esc 或 F11：关闭 · 空格键：紧急停止"_s, u"Esc または F11: 閉じる · スペース: 非常停止"_s,
                     u"Esc hoặc F11: đóng · Phím cách: dừng khẩn cấp"_s}},
        // The class view after the emergency stop, until the next command or run: its big words and its line.
        {"cv_stopped", {u"비상정지"_s, u"EMERGENCY STOP"_s, u"紧急停止"_s, u"非常停止"_s, u"DỪNG KHẨN CẤP"_s}},
        {"cv_stopped_line", {u"드론을 비상정지했습니다"_s, u"The drone was stopped"_s, u"无人机已紧急停止"_s,
                             u"ドローンを非常停止しました"_s, u"Drone đã bị dừng khẩn cấp"_s}},
};

// The words a screen reader says for the controls and the changes it announces: a button with its key (%1 the
// button, %2 the key), the keys that have no letter, the quantities of the entries and sliders with their ranges,
// and the announcements (%1 a number of seconds, a list line or a status).
const TextRow access_rows[] = {
        {"a_key", {u"%1, 단축키 %2"_s, u"%1, key %2"_s, u"%1，快捷键 %2"_s, u"%1、キー %2"_s, u"%1, phím %2"_s}},
        {"a_k_up", {u"위쪽 화살표"_s, u"Up arrow"_s, u"上箭头"_s, u"上矢印"_s, u"mũi tên lên"_s}},
        {"a_k_down", {u"아래쪽 화살표"_s, u"Down arrow"_s, u"下箭头"_s, u"下矢印"_s, u"mũi tên xuống"_s}},
        {"a_k_left", {u"왼쪽 화살표"_s, u"Left arrow"_s, u"左箭头"_s, u"左矢印"_s, u"mũi tên trái"_s}},
        {"a_k_right", {u"오른쪽 화살표"_s, u"Right arrow"_s, u"右箭头"_s, u"右矢印"_s, u"mũi tên phải"_s}},
        {"a_k_space", {u"스페이스바"_s, u"Space"_s, u"空格键"_s, u"スペースキー"_s, u"phím cách"_s}},
        {"a_emergency", {u"비상정지"_s, u"Emergency stop"_s, u"紧急停止"_s, u"非常停止"_s, u"Dừng khẩn cấp"_s}},
        {"a_emergency_desc", {u"드론의 모터를 즉시 멈춥니다"_s, u"Stops the drone's motors at once"_s,
                              u"立即停止无人机的电机"_s, u"ドローンのモーターを直ちに止めます"_s,
                              u"Dừng ngay động cơ của drone"_s}},
        {"a_emergency_sent", {u"비상정지 명령을 보냈습니다"_s, u"Emergency stop sent"_s, u"已发送紧急停止指令"_s,
                              u"非常停止を送信しました"_s, u"Đã gửi lệnh dừng khẩn cấp"_s}},
        // What a screen reader is told of a command pressed in RC mode: that it went out, then how it ended.
        {"a_sent", {u"%1 보냄"_s, u"%1 sent"_s, u"已发送 %1"_s, u"%1 を送信"_s, u"Đã gửi %1"_s}},
        {"a_answered", {u"%1: 응답함"_s, u"%1: answered"_s, u"%1：已应答"_s, u"%1: 応答あり"_s, u"%1: đã trả lời"_s}},
        {"a_no_answer",
         {u"%1: 응답 없음"_s, u"%1: did not answer"_s, u"%1：无应答"_s, u"%1: 応答なし"_s, u"%1: không trả lời"_s}},
        {"a_refused", {u"%1: 거부됨"_s, u"%1: refused"_s, u"%1：被拒绝"_s, u"%1: 拒否"_s, u"%1: bị từ chối"_s}},
        {"a_speed", {u"속도 %1단 (3단 중), 누르면 바뀝니다"_s, u"Speed, step %1 of 3; press to change"_s,
                     u"速度 %1 档（共 3 档），按下切换"_s, u"速度 %1 段階（3 段階中）、押すと切り替わります"_s,
                     u"Tốc độ %1 trên 3, bấm để đổi"_s}},
        {"a_power", {u"레버 값, 20에서 500까지"_s, u"Lever value, 20 to 500"_s, u"杆值，20 至 500"_s,
                     u"レバー値、20～500"_s, u"Cường độ, từ 20 đến 500"_s}},
        {"a_time", {u"이동 시간(밀리초), 100에서 10000까지"_s, u"Move time in milliseconds, 100 to 10000"_s,
                    u"移动时间（毫秒），100 至 10000"_s, u"移動時間（ミリ秒）、100～10000"_s,
                    u"Thời gian di chuyển (mili giây), từ 100 đến 10000"_s}},
        {"a_port", {u"시리얼 포트"_s, u"Serial port"_s, u"串口"_s, u"シリアルポート"_s, u"Cổng nối tiếp"_s}},
        {"a_status", {u"연결 상태: %1"_s, u"Connection status: %1"_s, u"连接状态：%1"_s, u"接続状態: %1"_s,
                      u"Trạng thái kết nối: %1"_s}},
        {"a_list", {u"명령 목록"_s, u"Command list"_s, u"指令列表"_s, u"コマンドリスト"_s, u"Danh sách lệnh"_s}},
        {"a_list_desc", {u"번호가 매겨진 명령, 위에서부터 차례로 실행됩니다"_s,
                         u"Numbered commands, run from top to bottom"_s, u"带编号的指令，从上到下依次运行"_s,
                         u"番号付きのコマンド。上から順に実行されます"_s,
                         u"Các lệnh được đánh số, chạy lần lượt từ trên xuống"_s}},
        {"a_running", {u"실행 중: %1"_s, u"Running: %1"_s, u"正在运行：%1"_s, u"実行中: %1"_s, u"Đang chạy: %1"_s}},
        {"a_timer", {u"타이머"_s, u"Timer"_s, u"计时器"_s, u"タイマー"_s, u"Đồng hồ"_s}},
        {"a_seconds", {u"%1초"_s, u"%1 seconds"_s, u"%1 秒"_s, u"%1 秒"_s, u"%1 giây"_s}},
        {"a_one_second", {u"1초"_s, u"1 second"_s, u"1 秒"_s, u"1 秒"_s, u"1 giây"_s}},
        {"a_run", {u"코딩 실행"_s, u"Run the command list"_s, u"运行指令列表"_s, u"コマンドリストを実行"_s,
                   u"Chạy danh sách lệnh"_s}},
        {"a_stop_run", {u"코딩 중단"_s, u"Stop the run"_s, u"停止运行"_s, u"実行を停止"_s, u"Dừng chạy"_s}},
        {"a_mode_on", {u"%1, 사용 중"_s, u"%1, in use"_s, u"%1，使用中"_s, u"%1、使用中"_s, u"%1, đang dùng"_s}},
        {"a_preview", {u"비행 경로 미리보기"_s, u"Flight path preview"_s, u"飞行路线预览"_s, u"飛行経路プレビュー"_s,
                       u"Xem trước đường bay"_s}},
};
// clang-format on

LanguageTable build_language_table() {
    // Filled as a local and handed back by value, because language_table() is still initialising
    // its own static while this runs. Nothing called from here may ask for language_table():
    // entering that initialisation a second time from inside itself is undefined behaviour. Code
    // that needs a text while the table is being built has to read the rows directly.
    LanguageTable table;
    // The list is a static inside its own function, so this call creates it if nobody has asked
    // for it yet, and no start-up order between the two has to be arranged. The reference stays
    // good for the whole loop because the list is constant and lives until the program ends.
    const QStringList& codes = language_codes();
    // The arrays differ in length and are therefore different types; a span gives them one common
    // type and takes each length from the array itself, so adding a row to an array needs no
    // change here. A new array does: until it is named in this list, its rows compile but reach no
    // language, and looking up their keys finds nothing. Copying a span copies only a pointer and
    // a length, not the rows.
    for (const std::span<const TextRow> rows :
         {std::span<const TextRow>(panel_rows), std::span<const TextRow>(editor_rows),
          std::span<const TextRow>(port_rows), std::span<const TextRow>(port_refusal_rows),
          std::span<const TextRow>(link_rows), std::span<const TextRow>(fly_rows),
          std::span<const TextRow>(airborne_rows), std::span<const TextRow>(rehearsal_rows),
          std::span<const TextRow>(access_rows)}) {
        // Keys share one space across all the arrays, since the rows of each end up in the same
        // tables. A key used twice, in one array or in two, raises no error: the later insert
        // replaces the earlier text in all five languages. For that reason the order of the arrays
        // and of their rows matters only for repeated keys, and a new key should be searched for
        // in all the arrays first.
        for (const TextRow& row : rows) {
            // Spreads one row over the languages: for "land", i = 0 puts "착륙" under KO, i = 1 puts
            // "Land" under EN and i = 4 puts "Hạ cánh" under VI. The first row to pass creates
            // each language's table through table[codes[i]]. The bound is the number of codes, not
            // the size of texts; both are 5. A sixth code without a wider array would read past
            // its end, because operator[] of std::array does no range check.
            for (qsizetype i = 0; i < codes.size(); ++i)
                table[codes[i]].insert(QString::fromLatin1(row.key), row.texts[i]);
        }
    }
    // At this point the five languages hold exactly the same keys, so a key found in one is found
    // in all, and a test with contains() in one language answers for the others. It does not tell
    // whether the text has any words: a text left out of a short row is present but empty, and
    // change_lang() would put that empty text on a button.
    return table;
}

} // namespace

// Tells whether a key belongs to the panels' own array, which is narrower than having a text:
// "land" gives true, while "m_edit" gives false although language_table() holds it, because its
// row stands in editor_rows. A false answer is therefore no sign of a missing text. Moving a row
// from panel_rows to another array leaves what is shown unchanged but turns this answer round, so
// the choice of array for a row is part of its meaning.
bool is_panel_text_key(const QString& key) {
    // Built once, on the first call, by a lambda that is called on the spot; this lets the set be
    // const although it takes a loop to fill. The language guarantees that only one thread runs
    // the initialisation while others wait for it, and after that the set is only read. Later
    // calls cost one hash lookup instead of a walk through the rows with a string comparison for
    // each.
    static const QSet<QString> keys = [] {
        QSet<QString> held;
        // Reads the keys straight from the rows and leaves the texts aside, so the answer does not
        // depend on the language in use, and language_table() need not have been built. Since the
        // set comes from the array itself, a row added to panel_rows counts here without a second
        // list to maintain.
        for (const TextRow& row : panel_rows)
            held.insert(QString::fromLatin1(row.key));
        return held;
    }();
    // The match is exact and case-sensitive: "tm_wait_rx" is held, "TM_WAIT_RX" is not, and
    // neither is "tm_wait_ctrl", whose row is among the airborne ones despite the like prefix. A
    // shared prefix says nothing about the array a key is in.
    return keys.contains(key);
}

// Gives the finished table, code first and then key: the entry for "EN" holds "Land" under "land".
// The first caller pays for building it from all the rows; later callers get the same object. The
// codes are upper case as in language_codes(), so a locale name such as "en_US" finds no entry and
// has to go through detect_language() first.
const LanguageTable& language_table() {
    // Initialised on the first call, not at program start. The row arrays, however, are objects of
    // this source file that hold QStrings and may be filled in only during start-up. A static
    // object elsewhere that calls this from its constructor could run before them, and the table
    // made from unfilled rows would then be kept for the rest of the run, since it is built only
    // once. Call it from main() onwards.
    static const LanguageTable table = build_language_table();
    // Because the table is const and lives until the program ends, references and iterators into
    // it stay valid. DroneController::texts() relies on this when it passes on a reference to one
    // language's part, and change_lang() when it keeps that reference through the whole
    // relabelling.
    return table;
}

// The codes of the languages on offer. The position of a code is its column in the rows: KO is 0,
// EN 1, ZH 2, JA 3 and VI 4. The order is thus data and not a matter of taste; sorting this list
// would give each language another one's texts without any error.
const QStringList& language_codes() {
    // Swapping only ZH and JA here, for example, would show "文件" for "m_file" in Japanese and
    // "ファイル" in Chinese. A further language needs more than its code: a wider array in TextRow, a
    // text in its column of every row, a name in language_menu_name() and a case in
    // detect_language(), without which a matching locale still ends up in English. Its fonts
    // follow the Korean order unless han_fallback_families() gets a case as well.
    static const QStringList codes{u"KO"_s, u"EN"_s, u"ZH"_s, u"JA"_s, u"VI"_s};
    return codes;
}

// The name of a language in that language itself, whatever language the program is showing, so
// that someone who cannot read the present one still recognises their own. For this reason the
// names are kept apart from the rows, where a text changes with the language in use.
QString language_menu_name(const QString& code) {
    // A hash has no dependable order, so a caller that lists the languages has to walk
    // language_codes() and ask for each name, not iterate over this. The codes are spelled out
    // again here, and nothing checks them against that list: a code added there and forgotten here
    // compiles and has no name.
    static const QHash<QString, QString> names{
        {u"KO"_s, u"한국어"_s}, {u"EN"_s, u"English"_s},    {u"ZH"_s, u"中文"_s},
        {u"JA"_s, u"日本語"_s}, {u"VI"_s, u"Tiếng Việt"_s},
    };
    // value() answers an unknown code with an empty string and adds nothing to the hash. Case
    // counts: "KO" gives "한국어", but "ko" gives the empty string, as does a full locale name.
    return names.value(code);
}

// Maps the name of a locale to one of the codes in language_codes(). It has no failure result:
// whatever is not recognised, an empty name included, becomes EN, so the caller can use the answer
// as a key of language_table() without testing it. Only the language part counts; country,
// encoding and modifier are dropped. Blanks around the name are removed first, since a leading one
// would otherwise become part of the language and spoil the comparison.
QString detect_language(const QString& locale_name) {
    // "ko_KR", "ko-KR", "ko_KR.UTF-8" and "ko@euro" all name Korean: the language is what comes before the
    // first separator.
    const QString trimmed = locale_name.trimmed();
    // Ends up as the length of the language part. For "ko_KR.UTF-8" it stops at 2, on the
    // underscore; for "C" it runs to 1, the end of the text; for an empty name, or one that starts
    // with a separator such as "_KR", it stays 0 and the language part is empty, which leads to
    // EN.
    qsizetype end = 0;
    // The size test has to stand first: a name without a separator brings end up to the size,
    // where there is no character left to read. Any one of the four separators stops the loop, so
    // it does not matter which comes first: "ja.UTF-8" and "ja_JP" both stop at 2.
    while (end < trimmed.size() && !QStringView(u"_-.@").contains(trimmed[end]))
        ++end;
    const QString language = trimmed.left(end).toLower();
    // The whole language part is compared, not how it begins. "kok_IN" gives "kok", another
    // language, and rightly falls through to EN; a test for a leading "ko" would have made it
    // Korean. For the same reason the three-letter form "kor" is not recognised.
    if (language == u"ko")
        return u"KO"_s;
    // All Chinese locales share one column: "zh_CN", "zh_TW" and "zh-Hant-TW" are each cut to "zh"
    // and give ZH. The texts of that column are in simplified characters, so readers of
    // traditional ones get these too. Telling them apart would need the part that was cut off
    // above, together with a code and column of its own.
    if (language == u"zh")
        return u"ZH"_s;
    // The language code is what is compared here, and it differs from the country's: "ja_JP" gives
    // "ja" and matches, while a bare "jp" does not and ends in EN.
    if (language == u"ja")
        return u"JA"_s;
    // "vi_VN" and "vi" arrive here alike. The four tests exclude one another, so their order has
    // no effect on the result and a new language can be added anywhere before the final return.
    if (language == u"vi")
        return u"VI"_s;
    // English has no test of its own: "en_US" gets here in the same way as "fr_FR", "C.UTF-8" and
    // an empty name. The price is that the caller cannot tell an English locale from an unknown
    // one by the result.
    return u"EN"_s;
}

// Font families to try, in order, for characters that the widget's own font does not have. The
// same Han character has one code point but is drawn differently by region, 直 for one, so the
// first family in the list that is found decides which form the reader sees.
// apply_language_fonts() asks for the list once per language change and puts it behind each
// widget's own family, which therefore still draws whatever it can.
QStringList han_fallback_families(const QString& code) {
    // The three names go into each of the lists below, and only their order differs. A change of
    // language can thus alter the form of a character, but does not take away a family that could
    // draw it. The names have to be those under which the fonts are installed; a family the system
    // does not have is passed over for the next one in the list.
    const QString korean = u"Noto Sans CJK KR"_s;
    // The simplified form is the one that suits ZH, whose column is written in simplified
    // characters ("语言", "连接"). If traditional texts were added under a code of their own, they
    // would need their regional family ahead of this one.
    const QString simplified_chinese = u"Noto Sans CJK SC"_s;
    // Needed for Han characters in Japanese texts, such as "保存" or "離陸". Kana belong to Japanese
    // alone, so for them the order of the families matters far less than for characters that the
    // three languages share.
    const QString japanese = u"Noto Sans CJK JP"_s;
    // The language's own regional style first; the others stay behind it for glyphs it lacks.
    if (code == u"ZH")
        return {simplified_chinese, japanese, korean};
    // Without this case Japanese would take the Korean order at the end, and shared characters
    // missing from a widget's own font would be drawn in their Korean form. The comparison is with
    // the upper-case code: "ja" would not match and would get the Korean list.
    if (code == u"JA")
        return {japanese, simplified_chinese, korean};
    // Serves KO, but also EN, VI and any unknown code, so the list is never empty. English and
    // Vietnamese texts are in Latin letters, which the widget's own family normally draws; there
    // the order counts only for stray characters, such as a Korean file name shown in an English
    // window.
    return {korean, simplified_chinese, japanese};
}
