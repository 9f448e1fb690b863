#pragma once
// The words of the people at a station (logins, authorizations, the audit
// trail), for the operator; UTF-8. The technical cause follows the words.

// A login refused, and why.
inline constexpr char kTextLoginRefused[] = "拒绝登录: ";
inline constexpr char kTextUnknownBadge[] = "工牌未登记 ";
inline constexpr char kTextNotQualifiedBefore[] = " 无此型号的操作资格 ";
inline constexpr char kTextQualificationEndedBefore[] = " 的操作资格已于 ";
inline constexpr char kTextQualificationEndedAfter[] = " 到期";
// With a roster, nothing starts until someone logs in.
inline constexpr char kTextLoginNeeded[] = "请先刷工牌登录 (roster in use: --badge ID)";
// "已登录: 王芳 (0004521987)".
inline constexpr char kTextLoggedIn[] = "已登录: ";
inline constexpr char kTextLogout[] = "退出登录";

// An authorization asked for, refused, and why.
inline constexpr char kTextAuthorizationNeeded[] = "需要班组长或工程师授权";
inline constexpr char kTextAuthorizationRefused[] = "授权被拒绝: ";
inline constexpr char kTextWrongPin[] = "PIN 错误";
inline constexpr char kTextBadgeLocked[] = "PIN 错误次数过多, 该工牌已锁定 5 分钟";
inline constexpr char kTextRoleTooLow[] = " 无权授权此操作, 需要 ";
inline constexpr char kTextRoleTeamLeader[] = "班组长";
inline constexpr char kTextRoleEngineer[] = "工程师";
inline constexpr char kTextRoleOperator[] = "操作员";
inline constexpr char kTextAuthorizerExpired[] = " 的资格已过期";
inline constexpr char kTextReasonMissing[] = "需要授权原因";
inline constexpr char kTextReasonUnknown[] = "原因不在列表中";
inline constexpr char kTextReasonOtherNeedsText[] = "原因为 其他 时需写明说明";
inline constexpr char kTextAuthorizedBy[] = "授权人: ";
// A record's detail: who ran the unit; what was authorized and why.
inline constexpr char kTextOperatorField[] = "操作员: ";
inline constexpr char kTextAuthorizedWhatField[] = "授权内容: ";
inline constexpr char kTextAuthorizationReasonField[] = "原因: ";

// A rollback with a roster but nobody who authorized it: no box runs.
inline constexpr char kTextRollbackNotAuthorized[] =
    "回退未经工程师授权, 不测试任何设备 (rollback without an engineer's authorization)";

// The audit trail could not take an event.
inline constexpr char kTextAuditNotWritten[] = "审计记录写入失败: ";

// The window's authorization dialog.
inline constexpr char kTextAuthorizationTitle[] = "授权";
inline constexpr char kTextAuthorizerBadgeField[] = "授权人工牌";
inline constexpr char kTextAuthorizerPinField[] = "PIN";
inline constexpr char kTextReasonTextField[] = "说明";
inline constexpr char kTextReworkOfSerial[] = "返工: 序列号 ";
inline constexpr char kTextAuthorizationGranted[] = "已授权: ";
// The window logged the person out: idle, or a new shift began.
inline constexpr char kTextIdleLogout[] = "长时间无操作, 已自动退出登录";
inline constexpr char kTextShiftLogout[] = "班次结束, 已自动退出登录";

// What was authorized.
inline constexpr char kTextWhatRework[] = "返工";
inline constexpr char kTextWhatRollback[] = "回退 (允许旧发布包)";

// The reasons an authorizer chooses from.
inline constexpr char kTextReasonCustomerReturn[] = "客户退回";
inline constexpr char kTextReasonRetestAfterRepair[] = "返修后复测";
inline constexpr char kTextReasonEngineering[] = "工程验证";
inline constexpr char kTextReasonOther[] = "其他";
